/*
 * Builds the directory modification that adds an ACL value to an object, and words the directory's
 * answer. PrepareChangeBuf must run first; GrantRights then fills ChangeBuf, and SendGrant passes
 * the request to call.window with the functions that judge and describe the answer. DescribeGrant
 * may run after the walk has moved on, so its lines are built from the SentChange. The steps share
 * ModifyCall, where ccode holds the latest status and match_found with OldACLRec gives the old
 * value to replace.
 */
#include "engine/rights_grant.h"

#include <cstring>

#include "console/code_text.h"
#include "engine/comma_names.h"
#include "engine/engine_output.h"
#include "engine/modify_object.h"
#include "engine/run_settings.h"
#include "pc/display.h"

namespace larkspur {

namespace {

// Empties the change list for both PrepareChangeBuf and GrantRights, so a grant does not carry
// changes put in earlier.
Flow InitChangeBuf(ModifyCall& call) {
  call.ccode = NWDSInitBuf(runSettings.context, DSV_MODIFY_ENTRY, call.ChangeBuf.get());
  if (call.ccode == 0) return Flow::Next;
  // Lines of changes still in flight come out before the error text; if OutputSettled returns
  // false, the message is dropped.
  if (!OutputSettled(call)) return Flow::Exit;
  PlainPrintf("NWDSInitBuf (%s) returned: %s\n", call.attributeName,
              HexThenDecimal(call.ccode).text);
  return Flow::Exit;
}

// Names the trustee from the root of the tree whatever the name context; the '.' stays for the
// following objects, and the match rule takes it off again before it compares.
void PutRootDot(char* trusteeCanonName) {
  // A name that already starts with '.' is left alone, so a second object in the walk does not
  // turn .CN=x into ..CN=x.
  if (trusteeCanonName[0] == '.') return;
  const std::size_t length = std::strlen(trusteeCanonName);
  // The buffer has room for the longest name, the '.' and the terminator.
  if (length + 2 > static_cast<std::size_t>(kTrusteeCanonSize)) return;
  // The ranges overlap, hence memmove, and length + 1 takes the terminator along: for CN=x, 5
  // bytes move up by one and the result .CN=x fills 6.
  std::memmove(trusteeCanonName + 1, trusteeCanonName, length + 1);
  trusteeCanonName[0] = '.';
}

// The codes the grant reports as outcomes of their own; the directory refused the change for
// any other (a full disk, a lost server, no access), and the run then fails.
bool IsGrantOutcome(NWDSCCODE ccode) {
  return ccode == 0 || ccode == ERR_NO_SUCH_ENTRY || ccode == ERR_DUPLICATE_VALUE ||
         ccode == ERR_DUPLICATE_ACL || ccode == ERR_NO_SUCH_ATTRIBUTE;
}

void NotChanged(const SentChange& change, OutcomeLines& lines) {
  lines.Add(14, true, "Rights to [%s] of [%s] .... Not changed.\n\n", change.attributeName,
            change.Object());
}

// The grant's lines for the directory's answer; with shown, the notes that come before them.
void DescribeGrant(const SentChange& change, NWDSCCODE ccode, OutcomeLines& lines,
                   ModifyCall* shown) {
  // Object() and Subject() give the call's own text or, after Keep(), the copies, so lines shown
  // late still name the right object.
  const char* object = change.Object();
  const char* trustee = change.Subject();
  const char* attribute = change.attributeName;
  switch (ccode) {
    case 0:
      if (change.oldCleared) {
        lines.Add(10, true, "\nOld rights of %s cleared, ", change.oldRights);
        lines.Add(10, true, "%s", "and new rights of\n");
      }
      lines.Add(10, false, "[%s] rights to [%s] of [%s] successfully ", change.rightsList,
                attribute, object);
      lines.Add(10, true, "granted to [%s].\n", trustee);
      return;
    case ERR_NO_SUCH_ENTRY:
      // Measuring passes no call, so it neither prints hints nor sets commaHinted; otherwise the
      // real answer would go without them.
      if (shown != nullptr && !shown->commaHinted) {
        shown->commaHinted = true;
        HintDottedForms(shown->objectCanonName);
        HintDottedForms(trustee);
      }
      lines.Add(12, true, "Object [%s] does not exist  *or*\n", object);
      lines.Add(12, true, "Trustee [%s] does not exist.\n\n", trustee);
      return;
    case ERR_DUPLICATE_VALUE:
      if (shown != nullptr) DebugPrintf("NWDSModifyObject (%s):\n", attribute);
      lines.Add(14, true, "[%s] has already been assigned [%s] rights\n", object,
                change.rightsList);
      return NotChanged(change, lines);
    case ERR_DUPLICATE_ACL:
      if (shown != nullptr) DebugPrintf("NWDSModifyObject (%s):\n", attribute);
      lines.Add(14, true, "[%s] already has other rights assigned to [%s]\n", trustee, object);
      return NotChanged(change, lines);
    case ERR_NO_SUCH_ATTRIBUTE:
      if (shown != nullptr) DebugPrintf("NWDSModifyObject (%s):\n", attribute);
      lines.Add(12, true, "Attribute [%s] of [%s] does not exist.\n\n", attribute, object);
      return;
    default:
      lines.Add(12, true, "NWDSModifyObject (%s) returned: ", attribute);
      lines.Add(12, true, "0x%x (%d)\n", CodeHex(ccode), ccode);
  }
}

// One code for each case of DescribeGrant, with kLongestCodeText (-32768) reaching its default
// branch. A case added there needs its code here too, or its lines are not measured.
constexpr NWDSCCODE kGrantForms[] = {0,
                                     ERR_NO_SUCH_ENTRY,
                                     ERR_DUPLICATE_VALUE,
                                     ERR_DUPLICATE_ACL,
                                     ERR_NO_SUCH_ATTRIBUTE,
                                     kLongestCodeText};

// Sends the grant in ChangeBuf; its lines follow once the directory answered.
Flow SendGrant(ModifyCall& call) {
  SentChange& change = call.window.Next();
  change.describe = DescribeGrant;
  change.isOutcome = IsGrantOutcome;
  change.forms = kGrantForms;
  change.attributeName = call.attributeName;
  change.rightsList = call.rightsList;
  change.Point(call.oName, call.trusteeCanonName, nullptr);
  std::memset(change.oldRights, 0, sizeof change.oldRights);
  // Without a match oldRights stays empty. With one, C and R on an ordinary attribute give [CR
  // ], 7 characters that with the terminator fill all 8 bytes.
  if (call.match_found) {
    FormatRights(call.OldACLRec.protectedAttrName, change.oldRights, call.OldACLRec.privileges);
  }
  // Must stay the same condition as the removal in GrantRights, or the report would announce
  // cleared rights that were not in the request.
  change.oldCleared = runSettings.clearFirst && call.match_found;
  return call.window.Send(call);
}

}  // namespace

Flow PrepareChangeBuf(ModifyCall& call) {
  DebugPrintf("Allocating ChangeBuf\n");
  call.ccode = call.ChangeBuf.Allocate();
  if (call.ccode != 0) {
    if (!OutputSettled(call)) return Flow::Exit;
    PrintCodeFailure("NWDSAllocBuf (ChangeBuf) returned: ", call.ccode);
    return Flow::Exit;
  }
  // RemoveValue puts its first change without initialising the buffer, so ChangeBuf has to be
  // ready when this returns.
  return InitChangeBuf(call);
}

Flow GrantRights(ModifyCall& call) {
  const NWDSContextHandle context = runSettings.context;
  if (InitChangeBuf(call) == Flow::Exit) return Flow::Exit;

  // The removal goes into the same buffer as the addition below, so one request replaces the value
  // and one answer covers both.
  if (runSettings.clearFirst && call.match_found) {
    DebugPrintf("match_found/clear_rights DS_REMOVE_VALUE\n");
    call.ccode = NWDSPutChange(context, call.ChangeBuf.get(), DS_REMOVE_VALUE, "ACL");
    if (call.ccode != 0) {
      if (!OutputSettled(call)) return Flow::Exit;
      PrintCodeFailure("NWDSPutChange (-X flag) returned: ", call.ccode);
      return Flow::Exit;
    }
    call.ccode = NWDSPutAttrVal(context, call.ChangeBuf.get(), SYN_OBJECT_ACL, &call.OldACLRec);
    if (call.ccode != 0) {
      if (!OutputSettled(call)) return Flow::Exit;
      PrintCodeFailure("NWDSPutAttrVal (-X) returned: ", call.ccode);
      return Flow::Exit;
    }
  }

  call.ccode = NWDSPutChange(context, call.ChangeBuf.get(), DS_ADD_VALUE, "ACL");
  DebugPrintf("DS_ADD_VALUE done.\n");
  if (call.ccode != 0) {
    if (!OutputSettled(call)) return Flow::Exit;
    PlainPrintf("NWDSPutChange (%s) returned: %s\n", call.attributeName,
                HexThenDecimal(call.ccode).text);
    return Flow::Exit;
  }

  // Comes before the value is built and the grant is sent, since both the new ACL value and the
  // report take the name from this buffer.
  PutRootDot(call.trusteeCanonName);
  DebugPrintf("canonTrusteeName = <%s>\n", call.trusteeCanonName);

  // The value gets its own copy of the attribute name, cut to the room as a format would.
  char protectedAttrName[kWorkNameSize];
  const std::size_t nameLength = strnlen(call.attributeName, sizeof protectedAttrName - 1);
  std::memcpy(protectedAttrName, call.attributeName, nameLength);
  protectedAttrName[nameLength] = '\0';
  const AclValue newValue{protectedAttrName, call.trusteeCanonName, call.aclRights};
  call.ccode = NWDSPutAttrVal(context, call.ChangeBuf.get(), SYN_OBJECT_ACL, &newValue);
  DebugPrintf("NWDSPutAttrVal done.\n");
  if (call.ccode != 0) {
    if (!OutputSettled(call)) return Flow::Exit;
    PlainPrintf("NWDSPutAttrVal (%s) returned: %s\n", call.attributeName,
                HexThenDecimal(call.ccode).text);
    return Flow::Exit;
  }

  return SendGrant(call);
}

void ReleaseChangeBuf(ModifyCall& call) {
  DebugPrintf("** Freeing ChangeBuf\n");
  call.ccode = call.ChangeBuf.Release();
}

}  // namespace larkspur
