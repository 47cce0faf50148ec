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

// The removal's lines for the directory's answer; with shown, the diagnostic before them.
void DescribeRemoval(const SentChange& change, NWDSCCODE ccode, OutcomeLines& lines,
                     ModifyCall* shown) {
  const char* subject = change.Subject();
  const char* attribute = change.Attribute();
  const char* object = change.Object();
  if (ccode == 0) {
    lines.Add(10, true, "Removed [%s] as trustee ", subject);
    lines.Add(10, true, "of [%s] from [%s]\n", attribute, object);
    return;
  }
  if (shown != nullptr) {
    DebugPrintf("ccode = 0x%x ", CodeHex(ccode));
    DebugPrintf("(%d)\n", ccode);
  }
  lines.Add(12, true, "Can not remove [%s] ", subject);
  lines.Add(12, true, "as trustee of [%s] from ", attribute);
  lines.Add(12, true, "[%s]\n", object);
}

// Success and refusal: the code itself is not shown.
constexpr NWDSCCODE kRemovalForms[] = {0, kLongestCodeText};

Flow SendRemoval(ModifyCall& call, const AclValue& value) {
  SentChange& change = call.window.Next();
  change.describe = DescribeRemoval;
  change.isOutcome = IsRemovalOutcome;
  change.forms = kRemovalForms;
  change.attributeName = call.attributeName;
  change.rightsList = call.rightsList;
  change.Point(call.oName, value.subjectName, value.protectedAttrName);
  change.oldRights[0] = '\0';
  change.oldCleared = false;
  return call.window.Send(call);
}

}  // namespace

Flow ShowRemovalSeparator(ModifyCall& call) {
  return ExitIf(call.window.Show(call, 10, true, "%s", "\n"));
}

Flow RemoveValue(ModifyCall& call, const AclValue& value) {
  const NWDSContextHandle context = runSettings.context;
  call.ccode = NWDSPutChange(context, call.ChangeBuf.get(), DS_REMOVE_VALUE, "ACL");
  if (call.ccode != 0) {
    if (!OutputSettled(call)) return Flow::Exit;
    PrintCodeFailure("NWDSPutChange (-X flag) returned: ", call.ccode);
    return Flow::Exit;
  }
  call.ccode = NWDSPutAttrVal(context, call.ChangeBuf.get(), SYN_OBJECT_ACL, &value);
  if (call.ccode != 0) {
    if (!OutputSettled(call)) return Flow::Exit;
    PlainPrintf("NWDSPutAttrVal (-X) ");
    PrintCodeFailure("returned: ", call.ccode);
    return Flow::Exit;
  }
  if (SendRemoval(call, value) == Flow::Exit) return Flow::Exit;

  // The next removal starts from an empty change list.
  call.ccode = NWDSInitBuf(context, DSV_MODIFY_ENTRY, call.ChangeBuf.get());
  if (call.ccode != 0) {
    if (!OutputSettled(call)) return Flow::Exit;
    PlainPrintf("NWDSInitBuf (22: ");
    PlainPrintf("%s) returned: ", call.attributeName);
    PlainPrintf("%s\n", HexThenDecimal(call.ccode).text);
    return Flow::Exit;
  }
  return Flow::Next;
}

Flow EndRemoval(ModifyCall& call) {
  if (call.match_found) return Flow::Next;
  if (call.window.Show(call, 12, true, "No trustee assigned to [%s] ", call.attributeName)) {
    return Flow::Exit;
  }
  return ExitIf(call.window.Show(call, 12, true, "of [%s].\n", call.oName));
}

}  // namespace larkspur
