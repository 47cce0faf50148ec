#include "engine/rights_listing.h"

#include "console/text_utils.h"
#include "engine/comma_names.h"
#include "engine/engine_output.h"
#include "engine/name_checks.h"
#include "engine/name_compare.h"
#include "engine/run_settings.h"
#include "engine/trustee_removal.h"
#include "pc/display.h"

namespace larkspur {

namespace {

// What the scan does after one value.
enum class ValueEnd { NextValue, EndChunk, Exit };

// Room for a canonical name and the terminator.
constexpr int kCanonSize = 258;

Flow CodeFailed(ModifyCall& call, const char* lead) {
  if (!OutputSettled(call)) return Flow::Exit;
  PrintCodeFailure(lead, call.ccode);
  return Flow::Exit;
}

// The yellow line of an object with nothing to list; the attribute read was not "ACL" when
// wrongAttribute is set.
Flow ShowNoRights(bool wrongAttribute) {
  ShowPiece(14, "%s", "          ");
  ShowPiece(14, "%s", "--- No ");
  if (runSettings.objectRights) ShowPiece(14, "%s", "Object ");
  if (wrongAttribute) {
    ShowPiece(14, "%s", "Rights Assigned ");
    return ExitIf(ShowStored(14, "%s", "---\n\n"));
  }
  return ExitIf(ShowStored(14, "%s", "Rights Assigned ---\n\n"));
}

Flow ShowNoRightsIfListing(bool wrongAttribute) {
  return runSettings.viewOnly ? ShowNoRights(wrongAttribute) : Flow::Next;
}

ValueEnd ListValue(ModifyCall& call, const AclValue& value) {
  char rights[8];
  FormatRights(value.protectedAttrName, rights, value.privileges);
  const char* shownAttribute = value.protectedAttrName;
  if (runSettings.objectRights) {
    if (!SameNameNoCase(value.protectedAttrName, call.attributeName)) return ValueEnd::NextValue;
    call.match_found = 1;
    shownAttribute = "[Object rights]";
  }
  return ShowStored(11, "%-35s  %s  %s\n", shownAttribute, rights, value.subjectName)
             ? ValueEnd::Exit
             : ValueEnd::NextValue;
}

// canonSubject is the value's canonical subject as NWDSCanonicalizeName wrote it; it is compared
// with the trustee without the types.
ValueEnd MatchValue(ModifyCall& call, AclValueStorage& storage, const char* canonSubject) {
  char* trustee = call.trusteeCanonName;
  if (trustee[0] == '.') {
    ShiftLeft(trustee, 1);
    TrimLeft(trustee);
    TrimRight(trustee);
  }
  const AclValue& value = *storage.value();
  if (!SameNameNoCase(value.protectedAttrName, call.attributeName)) return ValueEnd::NextValue;
  if (!runSettings.allTrustees) {
    // The subject comes back typeless and the trustee keeps the types the tree's own naming
    // attributes were typed with (UID=jdoe): the types play no part in the comparison.
    if (!SameNameAnyType(canonSubject, trustee)) return ValueEnd::NextValue;
  }
  call.match_found = 1;
  if (runSettings.clearAll) {
    if (RemoveValue(call, value) == Flow::Exit) return ValueEnd::Exit;
  } else {
    // The grant removes this value under -x, so it is kept until the object is done.
    storage.MoveTo(call.matchedStorage);
    call.OldACLRec = *call.matchedStorage.value();
  }
  return runSettings.allTrustees ? ValueEnd::NextValue : ValueEnd::EndChunk;
}

// Decodes the next value into storage, which serves value after value, and works on it.
ValueEnd ExamineValue(ModifyCall& call, std::uint32_t syntax, AclValueStorage& storage) {
  const NWDSContextHandle context = runSettings.context;
  std::uint32_t size = 0;
  call.ccode = NWDSComputeAttrValSize(context, call.outBuf.get(), syntax, &size);
  if (call.ccode != 0) {
    if (!OutputSettled(call)) return ValueEnd::Exit;
    PlainPrintf("NWDSComputeAttrValAize ");
    PrintCodeFailure("(-X flag) returned: ", call.ccode);
    return ValueEnd::Exit;
  }
  if (!storage.Obtain(size)) {
    if (!OutputSettled(call)) return ValueEnd::Exit;
    PlainPrintf("Can not MALLOC.\n");
    call.storageFailed = 1;
    return ValueEnd::Exit;
  }
  call.ccode = NWDSGetAttrVal(context, call.outBuf.get(), syntax, storage.data());
  if (call.ccode != 0) {
    if (!OutputSettled(call)) return ValueEnd::Exit;
    PlainPrintf("NWDSGetAttrVal (-X flag) ");
    PrintCodeFailure("returned: ", call.ccode);
    return ValueEnd::Exit;
  }
  const AclValue& value = *storage.value();
  // Written whole by the call that succeeds; no other reads it.
  char canonSubject[kCanonSize];
  canonSubject[0] = '\0';
  call.ccode = NWDSCanonicalizeName(context, value.subjectName, canonSubject);
  DebugPrintf("OldACLRec.subjectName=<%s>\n", value.subjectName);
  if (call.ccode != 0) {
    if (!OutputSettled(call)) return ValueEnd::Exit;
    PlainPrintf("Error in NWDSCanonicalize");
    PrintCodeFailure("Name (#2) returned: ", call.ccode);
    return ValueEnd::Exit;
  }
  // The syntax check as CheckNameSyntax makes it; the types play no part where it is compared.
  // A name it refuses ends the run, after the lines of the changes in flight.
  if (canonSubject[0] == '=' && !OutputSettled(call)) return ValueEnd::Exit;
  RefuseNameStart(canonSubject);
  if (runSettings.viewOnly) return ListValue(call, value);
  return MatchValue(call, storage, canonSubject);
}

Flow ReadChunk(ModifyCall& call, AclValueStorage& storage) {
  const NWDSContextHandle context = runSettings.context;
  call.ccode = NWDSRead(context, call.oName, DS_ATTRIBUTE_VALUES, 0, call.ChangeBuf2.get(),
                        &call.iterationHandle, call.outBuf.get());
  if (call.ccode == ERR_NO_SUCH_ATTRIBUTE) return ShowNoRightsIfListing(false);
  if (call.ccode != 0 && call.ccode != ERR_NO_SUCH_ATTRIBUTE && !OutputSettled(call)) {
    return Flow::Exit;
  }
  if (call.ccode == ERR_NO_SUCH_ENTRY) {
    PlainPrintf("\nNDS object [%s] does not exist in ", call.objectName);
    PlainPrintf("this tree.\n");
    PlainPrintf("Check that your context is correct.\n");
    HintDottedForms(call.objectCanonName);
    return Flow::Exit;
  }
  if (call.ccode != 0) {
    PlainPrintf("Unable to read object [%s].\n", call.oName);
    PrintCodeFailure("NWDSRead (-X flag) returned: ", call.ccode);
    return Flow::Exit;
  }

  std::uint32_t attrCount = 0;
  call.ccode = NWDSGetAttrCount(context, call.outBuf.get(), &attrCount);
  if (call.ccode != 0) return CodeFailed(call, "NWDSGetAttrCount (-X flag) returned: ");
  DebugPrintf("attrCount       = <%u>\n", attrCount);
  DebugPrintf("iterationHandle = <%d>\n", call.iterationHandle);
  if (attrCount != 1) return ShowNoRightsIfListing(false);

  for (std::uint32_t a = 0; a < attrCount; ++a) {
    // Written whole by the call that succeeds; no other reads it.
    char attrName[kDirNameSize];
    std::uint32_t valCount = 0;
    std::uint32_t syntax = 0;
    call.ccode = NWDSGetAttrName(context, call.outBuf.get(), attrName, &valCount, &syntax);
    if (call.ccode != 0) {
      PlainPrintf("NWDSGetAttrName (-X flag) ");
      return CodeFailed(call, "returned: ");
    }
    DebugPrintf("attrName = <%s>\n", attrName);
    DebugPrintf("valCount = <%u>\n", valCount);
    if (!SameNameNoCase(attrName, "ACL")) return ShowNoRightsIfListing(true);
    for (std::uint32_t v = 0; v < valCount; ++v) {
      switch (ExamineValue(call, syntax, storage)) {
        case ValueEnd::NextValue:
          break;
        case ValueEnd::EndChunk:
          return Flow::Next;
        case ValueEnd::Exit:
          return Flow::Exit;
      }
    }
  }
  return Flow::Next;
}

}  // namespace

Flow ScanAcl(ModifyCall& call) {
  const NWDSContextHandle context = runSettings.context;
  DebugPrintf("** Allocating outBuf\n");
  call.ccode = call.outBuf.Allocate();
  if (call.ccode != 0) return CodeFailed(call, "NWDSAllocBuf (-X flag [2]) returned: ");
  DebugPrintf("** Allocating ChangeBuf2\n");
  call.ccode = call.ChangeBuf2.Allocate();
  if (call.ccode != 0) return CodeFailed(call, "NWDSAllocBuf (ChangeBuf2) returned: ");
  call.ccode = NWDSInitBuf(context, DSV_READ, call.ChangeBuf2.get());
  if (call.ccode != 0) return CodeFailed(call, "NWDSInitBuf (-X flag) returned: ");
  call.ccode = NWDSPutAttrName(context, call.ChangeBuf2.get(), "ACL");
  if (call.ccode != 0) return CodeFailed(call, "NWDSPutAttrName (-X flag) returned: ");

  call.iterationHandle = -1;
  AclValueStorage storage;  // the room of the object's values, one at a time
  do {
    if (ReadChunk(call, storage) == Flow::Exit) return Flow::Exit;
  } while (call.iterationHandle != -1);

  DebugPrintf("** Freeing outBuf and ChangeBuf2\n");
  // The releases are directory calls too: an ESC at the end-of-object line that follows leaves
  // their status behind, not that of a read which found no ACL.
  call.ccode = call.outBuf.Release();
  const NWDSCCODE ccode = call.ChangeBuf2.Release();
  if (call.ccode == 0) call.ccode = ccode;
  return Flow::Next;
}

Flow EndListing(const ModifyCall& call) {
  if (!runSettings.objectRights || call.match_found) return Flow::Next;
  ShowPiece(14, "%s", "          ");
  return ExitIf(ShowStored(12, "%s", "--- No Object Rights Assigned ---\n"));
}

}  // namespace larkspur
