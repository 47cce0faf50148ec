#include "engine/modify_object.h"

#include <cstdio>

#include "console/code_text.h"
#include "engine/engine_output.h"
#include "engine/modify_call.h"
#include "engine/name_analysis.h"
#include "engine/name_context.h"
#include "engine/object_walk.h"
#include "engine/run_settings.h"
#include "engine/search_filter.h"
#include "engine/terminate.h"

namespace larkspur {

namespace {

void RunStages(ModifyCall& call) {
  const NameParts parts = AnalyseName(call.objectCanonName);
  call.is_country = parts.is_country;
  std::snprintf(call.oName, sizeof call.oName, "%s", parts.oName);
  std::snprintf(call.baseContext, sizeof call.baseContext, "%s", parts.baseContext);
  if (runSettings.objectWildcard && BuildSearchFilter(call) == Flow::Exit) return;

  if (SetNameContext(call) == Flow::Exit) return;
  ShowContextLine(call);
  call.searchHandle = -1;
  runSettings.pagingOn = runSettings.continuousScroll ? 0 : 1;
  call.window.SetBound(ModifyWindowBound(runSettings.context));
  WalkObjects(call);
}

void ReleaseOnExit(DirectoryBuffer& buffer, const char* name, const char* attributeName) {
  const NWDSCCODE ccode = buffer.Release();
  if (ccode != 0) {
    DebugPrintf("NWDSFreeBuf (Exit/%s: %s) returned: %s\n", name, attributeName,
                HexThenDecimal(ccode).text);
  }
}

// The single way out of a call: every stage comes here, whether the walk is complete, failed
// or was stopped at a page prompt.
void LeaveModifyObject(ModifyCall& call) {
  const NWDSContextHandle context = runSettings.context;
  // Every path of the walk shows the lines of the changes in flight before it ends; nothing sent
  // may be left without its answer whatever the path.
  OutputSettled(call);
  if (!runSettings.interrupted) {
    ShowPiece(15, "\n\nTotalObjectCount = %ld\n", static_cast<long>(call.TotalObjectCount));
  }
  if (call.iterationHandle != -1) {
    NWDSCloseIteration(context, call.iterationHandle, DSV_READ);
    call.iterationHandle = -1;
  }
  if (call.searchHandle != -1) {
    NWDSCloseIteration(context, call.searchHandle, DSV_SEARCH);
    call.searchHandle = -1;
  }
  ReleaseOnExit(call.filterBuf, "filter", call.attributeName);
  ReleaseOnExit(call.outBuf, "outBuf", call.attributeName);
  ReleaseOnExit(call.Buf2, "Buf2", call.attributeName);
  ReleaseOnExit(call.ChangeBuf, "ChangeBuf", call.attributeName);
  ReleaseOnExit(call.ChangeBuf2, "ChangeBuf2", call.attributeName);
  call.matchedStorage.Release();

  // The last directory status decides, also after an ESC: a refusal the walk reported just
  // before the stop (no ACL, Not changed, Can not remove) still holds its code then.
  if (call.storageFailed || call.ccode != 0) Terminate(1);
}

}  // namespace

std::int16_t ModifyObject(const char* attributeName, std::uint32_t aclRights,
                          const char* rightsList, const char* objectName,
                          const char* objectCanonName, char* trusteeCanonName) {
  ModifyCall call;
  call.attributeName = attributeName;
  call.aclRights = aclRights;
  call.rightsList = rightsList;
  call.objectName = objectName;
  call.objectCanonName = objectCanonName;
  call.trusteeCanonName = trusteeCanonName;
  RunStages(call);
  LeaveModifyObject(call);
  return call.changeFailed;
}

}  // namespace larkspur
