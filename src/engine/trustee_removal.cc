#include "engine/trustee_removal.h"

#include "console/code_text.h"
#include "engine/engine_output.h"
#include "engine/run_settings.h"
#include "pc/display.h"

namespace larkspur {

namespace {

// A removal that finds the object, the attribute or the value gone (another run removed it
// first) is reported and no failure; the directory refused it for any other code (a full disk,
// a lost server, no access), and the run then fails.
bool IsRemovalOutcome(NWDSCCODE ccode) {
  return ccode == 0 || ccode == ERR_NO_SUCH_ENTRY || ccode == ERR_NO_SUCH_VALUE ||
         ccode == ERR_NO_SUCH_ATTRIBUTE;
}

Flow ReportRemoval(const ModifyCall& call, const AclValue& value) {
  if (call.ccode == 0) {
    if (ShowStored(10, "Removed [%s] as trustee ", value.subjectName)) return Flow::Exit;
    return ExitIf(ShowStored(10, "of [%s] from [%s]\n", value.protectedAttrName, call.oName));
  }
  DebugPrintf("ccode = 0x%x ", CodeHex(call.ccode));
  DebugPrintf("(%d)\n", call.ccode);
  if (ShowStored(12, "Can not remove [%s] ", value.subjectName)) return Flow::Exit;
  if (ShowStored(12, "as trustee of [%s] from ", value.protectedAttrName)) return Flow::Exit;
  return ExitIf(ShowStored(12, "[%s]\n", call.oName));
}

}  // namespace

Flow ShowRemovalSeparator() { return ExitIf(ShowStored(10, "%s", "\n")); }

Flow RemoveValue(ModifyCall& call, const AclValue& value) {
  const NWDSContextHandle context = runSettings.context;
  call.ccode = NWDSPutChange(context, call.ChangeBuf.get(), DS_REMOVE_VALUE, "ACL");
  if (call.ccode != 0) {
    PrintCodeFailure("NWDSPutChange (-X flag) returned: ", call.ccode);
    return Flow::Exit;
  }
  call.ccode = NWDSPutAttrVal(context, call.ChangeBuf.get(), SYN_OBJECT_ACL, &value);
  if (call.ccode != 0) {
    PlainPrintf("NWDSPutAttrVal (-X) ");
    PrintCodeFailure("returned: ", call.ccode);
    return Flow::Exit;
  }
  call.ccode = NWDSModifyObject(context, call.oName, nullptr, 0, call.ChangeBuf.get());
  if (!IsRemovalOutcome(call.ccode)) call.changeFailed = 1;
  if (ReportRemoval(call, value) == Flow::Exit) return Flow::Exit;

  // The next removal starts from an empty change list.
  call.ccode = NWDSInitBuf(context, DSV_MODIFY_ENTRY, call.ChangeBuf.get());
  if (call.ccode != 0) {
    PlainPrintf("NWDSInitBuf (22: ");
    PlainPrintf("%s) returned: ", call.attributeName);
    PlainPrintf("%s\n", HexThenDecimal(call.ccode).text);
    return Flow::Exit;
  }
  return Flow::Next;
}

Flow EndRemoval(const ModifyCall& call) {
  if (call.match_found) return Flow::Next;
  if (ShowStored(12, "No trustee assigned to [%s] ", call.attributeName)) return Flow::Exit;
  return ExitIf(ShowStored(12, "of [%s].\n", call.oName));
}

}  // namespace larkspur
