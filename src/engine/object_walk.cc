#include "engine/object_walk.h"

#include <cstring>

#include "console/code_text.h"
#include "engine/comma_names.h"
#include "engine/engine_output.h"
#include "engine/name_compare.h"
#include "engine/rights_grant.h"
#include "engine/rights_listing.h"
#include "engine/run_settings.h"
#include "engine/trustee_removal.h"
#include "pc/display.h"
#include "pc/stop_signals.h"

namespace larkspur {

namespace {

// Shows the object's class and name above its listing. With class User, oName ANNA and contextName
// SALES.ACME the line reads "User: ANNA.SALES.ACME". A name that ends in '.' is shown as
// contextName alone, and class Top or the marker "x" gives the plain ObjectName line.
Flow ShowObjectHeader(ModifyCall& call) {
  Object_Info_T info{};
  call.ccode = NWDSReadObjectInfo(runSettings.context, call.oName, nullptr, &info);
  if (call.ccode == ERR_NO_SUCH_ENTRY) {
    // The marker of an object that does not exist; the ACL read then reports it.
    std::strcpy(info.baseClass, "x");
  } else if (call.ccode != 0) {
    PlainPrintf("Error in ");
    PrintCodeFailure("NWDSReadObjectInfo (#1): ", call.ccode);
    return Flow::Exit;
  }
  // The compares and the %s below need an end inside the array, even when the class name fills it.
  info.baseClass[sizeof info.baseClass - 1] = '\0';

  const std::size_t nameLength = std::strlen(call.oName);
  bool stop = false;
  if (SameNameNoCase(info.baseClass, "Top") || SameNameNoCase(info.baseClass, "x")) {
    stop = ShowStored(15, "\n\n     ObjectName: %s\n\n", call.oName);
  } else if (nameLength > 0 && call.oName[nameLength - 1] == '.') {
    stop = ShowStored(15, "\n\n     %s: %s\n\n", info.baseClass, call.contextName);
  } else {
    stop = ShowStored(15, "\n\n     %s: %s.%s\n\n", info.baseClass, call.oName, call.contextName);
  }
  if (stop) return Flow::Exit;
  if (ShowStored(10, "%-35s  %s   %s\n", "Attribute Name(s)", "Rights", "Trustee Name")) {
    return Flow::Exit;
  }
  ShowPiece(10, "%s", "---------------------------------------------");
  return ExitIf(ShowStored(10, "%s", "-------------\n"));
}

// The object's rights work: the ACL scan when it is needed, then the end-of-object step.
Flow DoRightsWork(ModifyCall& call) {
  // Clears what the object before left. A match carried over could make GrantRights remove that
  // object's old value from this one.
  call.match_found = 0;
  call.matchedStorage.Release();
  call.OldACLRec = {};
  if (runSettings.clearFirst && ScanAcl(call) == Flow::Exit) return Flow::Exit;
  // clearAll is tested first, so it wins when viewOnly is set too; with neither set the object
  // gets the grant.
  if (runSettings.clearAll) return EndRemoval(call);
  if (runSettings.viewOnly) return EndListing(call);
  return GrantRights(call);
}

Flow WorkOnObject(ModifyCall& call) {
  if (!runSettings.viewOnly && call.window.StartObject(call) == Flow::Exit) return Flow::Exit;
  if (runSettings.clearAll && ShowRemovalSeparator(call) == Flow::Exit) return Flow::Exit;
  if (!runSettings.viewOnly && PrepareChangeBuf(call) == Flow::Exit) return Flow::Exit;
  if (runSettings.objectWildcard) {
    std::uint32_t attrCount = 0;
    Object_Info_T info{};
    call.ccode =
        NWDSGetObjectName(runSettings.context, call.Buf2.get(), call.oName, &attrCount, &info);
    DebugPrintf("oName = <%s>\n", call.oName);
    if (call.ccode != 0) {
      if (!OutputSettled(call)) return Flow::Exit;
      PrintStepFailure("13", call.ccode);
      return Flow::Exit;
    }
  }
  if (runSettings.viewOnly && ShowObjectHeader(call) == Flow::Exit) return Flow::Exit;
  if (DoRightsWork(call) == Flow::Exit) return Flow::Exit;
  call.matchedStorage.Release();
  if (!runSettings.viewOnly) ReleaseChangeBuf(call);
  return Flow::Next;
}

// Fetches the next batch of search results into Buf2.
Flow SearchBatch(ModifyCall& call) {
  const NWDSContextHandle context = runSettings.context;
  DebugPrintf("** Allocating Buf2\n");
  call.ccode = call.Buf2.Allocate();
  if (call.ccode != 0) {
    if (!OutputSettled(call)) return Flow::Exit;
    PrintStepFailure("10", call.ccode);
    return Flow::Exit;
  }
  DebugPrintf(runSettings.searchSubtree ? "Searching subtree.\n" : "NOT searching subtree.\n");
  const int scope = runSettings.searchSubtree ? DS_SEARCH_SUBTREE : DS_SEARCH_SUBORDINATES;
  call.ccode =
      NWDSSearch(context, call.baseContext, scope, 0, call.filterBuf.get(), DS_ATTRIBUTE_VALUES, 0,
                 nullptr, &call.searchHandle, 0, nullptr, call.Buf2.get());
  if (call.ccode != 0 && !OutputSettled(call)) return Flow::Exit;
  if (call.ccode == ERR_NO_SUCH_ENTRY) {
    PlainPrintf("\n\n");
    PlainPrintf("NDS object [%s] does not exist in this tree.\n", call.objectName);
    PlainPrintf("Check that your context is correct.\n");
    HintDottedForms(call.objectCanonName);
    return Flow::Exit;
  }
  if (call.ccode != 0) {
    PrintStepFailure("11", call.ccode);
    return Flow::Exit;
  }
  call.ccode = NWDSGetObjectCount(context, call.Buf2.get(), &call.objectCount);
  if (call.ccode != 0) {
    if (!OutputSettled(call)) return Flow::Exit;
    PrintStepFailure("12", call.ccode);
    return Flow::Exit;
  }
  DebugPrintf("objectCount=<%u>\n", call.objectCount);
  return Flow::Next;
}

}  // namespace

void WalkObjects(ModifyCall& call) {
  do {
    if (runSettings.objectWildcard) {
      if (SearchBatch(call) == Flow::Exit) return;
    } else {
      call.objectCount = 1;
      DebugPrintf("strlen(oName)=<%zu>\n", std::strlen(call.oName));
      DebugPrintf("oName = <%s>\n", call.oName);
      DebugPrintf("objectCount = <%u>\n", call.objectCount);
    }
    call.TotalObjectCount += static_cast<std::int32_t>(call.objectCount);
    for (std::uint32_t objectIndex = 0; objectIndex < call.objectCount; ++objectIndex) {
      // A stop signal ends the walk between two objects, as ESC at a page prompt would, with
      // every object before it done: the changes in flight are answered and shown, and no
      // other is sent.
      if (StopSignal() != 0) {
        if (!OutputSettled(call)) return;
        call.ccode = 0;
        runSettings.interrupted = 1;
        return;
      }
      if (WorkOnObject(call) == Flow::Exit) return;
    }
  } while (call.searchHandle != -1);

  if (!OutputSettled(call)) return;
  call.ccode = 0;
  if (call.TotalObjectCount == 0) {
    ShowStored(14, "\nNo object matching <%s> found.\n", call.objectName);
  }
}

}  // namespace larkspur
