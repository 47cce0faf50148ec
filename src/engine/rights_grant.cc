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

Flow InitChangeBuf(ModifyCall& call) {
  call.ccode = NWDSInitBuf(runSettings.context, DSV_MODIFY_ENTRY, call.ChangeBuf.get());
  if (call.ccode == 0) return Flow::Next;
  PlainPrintf("NWDSInitBuf (%s) returned: %s\n", call.attributeName,
              HexThenDecimal(call.ccode).text);
  return Flow::Exit;
}

// Names the trustee from the root of the tree whatever the name context; the '.' stays for the
// following objects, and the match rule takes it off again before it compares.
void PutRootDot(char* trusteeCanonName) {
  if (trusteeCanonName[0] == '.') return;
  const std::size_t length = std::strlen(trusteeCanonName);
  // The buffer has room for the longest name, the '.' and the terminator.
  if (length + 2 > static_cast<std::size_t>(kTrusteeCanonSize)) return;
  std::memmove(trusteeCanonName + 1, trusteeCanonName, length + 1);
  trusteeCanonName[0] = '.';
}

// The codes the grant reports as outcomes of their own; the directory refused the change for
// any other (a full disk, a lost server, no access), and the run then fails.
bool IsGrantOutcome(NWDSCCODE ccode) {
  return ccode == 0 || ccode == ERR_NO_SUCH_ENTRY || ccode == ERR_DUPLICATE_VALUE ||
         ccode == ERR_DUPLICATE_ACL || ccode == ERR_NO_SUCH_ATTRIBUTE;
}

Flow NotChanged(const ModifyCall& call) {
  return ExitIf(ShowStored(14, "Rights to [%s] of [%s] .... Not changed.\n\n", call.attributeName,
                           call.oName));
}

Flow ReportGrant(ModifyCall& call, const char* oldRights) {
  const char* trustee = call.trusteeCanonName;
  switch (call.ccode) {
    case 0:
      if (runSettings.clearFirst && call.match_found) {
        if (ShowStored(10, "\nOld rights of %s cleared, ", oldRights)) return Flow::Exit;
        if (ShowStored(10, "%s", "and new rights of\n")) return Flow::Exit;
      }
      ShowPiece(10, "[%s] rights to [%s] of [%s] successfully ", call.rightsList,
                call.attributeName, call.oName);
      return ExitIf(ShowStored(10, "granted to [%s].\n", trustee));
    case ERR_NO_SUCH_ENTRY:
      if (!call.commaHinted) {
        call.commaHinted = true;
        HintDottedForms(call.objectCanonName);
        HintDottedForms(trustee);
      }
      if (ShowStored(12, "Object [%s] does not exist  *or*\n", call.oName)) return Flow::Exit;
      return ExitIf(ShowStored(12, "Trustee [%s] does not exist.\n\n", trustee));
    case ERR_DUPLICATE_VALUE:
      DebugPrintf("NWDSModifyObject (%s):\n", call.attributeName);
      if (ShowStored(14, "[%s] has already been assigned [%s] rights\n", call.oName,
                     call.rightsList)) {
        return Flow::Exit;
      }
      return NotChanged(call);
    case ERR_DUPLICATE_ACL:
      DebugPrintf("NWDSModifyObject (%s):\n", call.attributeName);
      if (ShowStored(14, "[%s] already has other rights assigned to [%s]\n", trustee, call.oName)) {
        return Flow::Exit;
      }
      return NotChanged(call);
    case ERR_NO_SUCH_ATTRIBUTE:
      DebugPrintf("NWDSModifyObject (%s):\n", call.attributeName);
      return ExitIf(ShowStored(12, "Attribute [%s] of [%s] does not exist.\n\n", call.attributeName,
                               call.oName));
    default:
      if (ShowStored(12, "NWDSModifyObject (%s) returned: ", call.attributeName)) {
        return Flow::Exit;
      }
      return ExitIf(ShowStored(12, "0x%x (%d)\n", CodeHex(call.ccode), call.ccode));
  }
}

}  // namespace

Flow PrepareChangeBuf(ModifyCall& call) {
  DebugPrintf("Allocating ChangeBuf\n");
  call.ccode = call.ChangeBuf.Allocate();
  if (call.ccode != 0) {
    PrintCodeFailure("NWDSAllocBuf (ChangeBuf) returned: ", call.ccode);
    return Flow::Exit;
  }
  return InitChangeBuf(call);
}

Flow GrantRights(ModifyCall& call) {
  const NWDSContextHandle context = runSettings.context;
  if (InitChangeBuf(call) == Flow::Exit) return Flow::Exit;

  if (runSettings.clearFirst && call.match_found) {
    DebugPrintf("match_found/clear_rights DS_REMOVE_VALUE\n");
    call.ccode = NWDSPutChange(context, call.ChangeBuf.get(), DS_REMOVE_VALUE, "ACL");
    if (call.ccode != 0) {
      PrintCodeFailure("NWDSPutChange (-X flag) returned: ", call.ccode);
      return Flow::Exit;
    }
    call.ccode = NWDSPutAttrVal(context, call.ChangeBuf.get(), SYN_OBJECT_ACL, &call.OldACLRec);
    if (call.ccode != 0) {
      PrintCodeFailure("NWDSPutAttrVal (-X) returned: ", call.ccode);
      return Flow::Exit;
    }
  }

  call.ccode = NWDSPutChange(context, call.ChangeBuf.get(), DS_ADD_VALUE, "ACL");
  DebugPrintf("DS_ADD_VALUE done.\n");
  if (call.ccode != 0) {
    PlainPrintf("NWDSPutChange (%s) returned: %s\n", call.attributeName,
                HexThenDecimal(call.ccode).text);
    return Flow::Exit;
  }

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
    PlainPrintf("NWDSPutAttrVal (%s) returned: %s\n", call.attributeName,
                HexThenDecimal(call.ccode).text);
    return Flow::Exit;
  }

  char oldRights[8] = {};
  if (call.match_found) {
    FormatRights(call.OldACLRec.protectedAttrName, oldRights, call.OldACLRec.privileges);
  }

  call.ccode = NWDSModifyObject(context, call.oName, nullptr, 0, call.ChangeBuf.get());
  if (!IsGrantOutcome(call.ccode)) call.changeFailed = 1;
  return ReportGrant(call, oldRights);
}

void ReleaseChangeBuf(ModifyCall& call) {
  DebugPrintf("** Freeing ChangeBuf\n");
  call.ccode = call.ChangeBuf.Release();
}

}  // namespace larkspur
