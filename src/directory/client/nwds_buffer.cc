#include "directory/nwds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "directory/client/client_handles.h"
#include "directory/client/client_names.h"
#include "directory/client/client_session.h"
#include "directory/client/ds_buffer.h"
#include "directory/client/name_too_long.h"
#include "directory/client/plain_text.h"
#include "directory/rules/nds_name.h"
#include "pc/ascii_run.h"
#include "pc/code_page.h"

namespace larkspur {
namespace {

// Made at each call on a buffer, value after value: inline, as the looks it makes are.
inline NWDSCCODE CheckCall(NWDSContextHandle context, const Buf_T* buf) {
  if (FindClientContext(context) == nullptr) return ERR_BAD_CONTEXT;
  if (buf == nullptr) return ERR_NULL_POINTER;
  if (!IsLiveBuffer(buf)) return ERR_INVALID_HANDLE;
  return SUCCESSFUL;
}

// The decoded value: the record, then its two texts, in storage the caller sized.
std::size_t AclValueSize(const ClientAclValue& value) {
  return sizeof(Object_ACL_T) + value.protectedAttrName.size() + 1 + value.subjectName.size() + 1;
}

// Looks at the next ACL value of a result buffer, without taking it, in the client's texts. The
// size of a value is asked before the value itself: the second look takes what the first decoded.
NWDSCCODE PeekAclValue(Buf_T* buf, std::uint32_t syntaxID, const ClientAclValue** value) {
  NWDSCCODE ccode = ReadNextAclValue(buf, false, nullptr);
  if (ccode != SUCCESSFUL) return ccode;
  if (syntaxID != buf->valueSyntax || syntaxID != SYN_OBJECT_ACL) return ERR_BAD_SYNTAX;
  ClientAclValue& looked = buf->looked;
  if (looked.pos != buf->readPos) {
    looked.pos = 0;
    AclRecord& record = buf->decoded;
    ccode = ReadNextAclValue(buf, false, &record);
    if (ccode != SUCCESSFUL) return ccode;
    if (!Utf8ToClientText(record.protectedAttrName, &looked.protectedAttrName) ||
        !Utf8ToClientText(record.subjectName, &looked.subjectName)) {
      return ERR_INVALID_NAME;
    }
    looked.privileges = record.privileges;
    looked.pos = buf->readPos;
  }
  *value = &looked;
  return SUCCESSFUL;
}

// PlainAclValue for a value not looked at yet.
const PlainAclLook* LookAtPlainAclValue(Buf_T* buf) {
  PlainAclLook& plain = buf->plain;
  plain.pos = 0;
  const NWDSCCODE ccode = PeekAclValueTexts(*buf, &plain.privileges, &plain.protectedAttrName,
                                            &plain.subjectName, &plain.size);
  if (ccode != SUCCESSFUL) return nullptr;
  if (!ArePlainTexts(plain.protectedAttrName, plain.subjectName)) return nullptr;
  plain.pos = buf->readPos;
  return &plain;
}

// The next value when both of its texts are plain (see IsPlainText): null when they are not, or
// when the value cannot be looked at, which the full look then reports. The size of a value is
// asked before the value itself: the second look takes what the first found, inline.
inline const PlainAclLook* PlainAclValue(Buf_T* buf, std::uint32_t syntaxID) {
  if (syntaxID != SYN_OBJECT_ACL || buf->valueSyntax != SYN_OBJECT_ACL) return nullptr;
  if (buf->plain.pos == buf->readPos) return &buf->plain;
  return LookAtPlainAclValue(buf);
}

// Gives a text of the client (code page 850) in UTF-8: the text itself when it is printable
// ASCII but "{", which both spell alike, else converted into room.
std::string_view Utf8Text(const char* text, std::string* room) {
  // Names are short: one look at each byte finds both the end and whether it is plain.
  std::size_t length = 0;
  while (IsPlainChar(static_cast<unsigned char>(text[length]), true)) ++length;
  if (text[length] == '\0') return std::string_view(text, length);
  *room = Cp850ToUtf8(text);
  return *room;
}

}  // namespace

NWDSCCODE NWDSAllocBuf(std::size_t size, Buf_T** buf) {
  if (buf == nullptr) return ERR_NULL_POINTER;
  *buf = nullptr;
  if (size == 0) return ERR_BUFFER_ZERO_LENGTH;
  *buf = NewBuffer(size);
  return *buf == nullptr ? ERR_NOT_ENOUGH_MEMORY : SUCCESSFUL;
}

NWDSCCODE NWDSInitBuf(NWDSContextHandle context, std::uint32_t operation, Buf_T* buf) {
  NWDSCCODE ccode = CheckCall(context, buf);
  if (ccode != SUCCESSFUL) return ccode;
  if (operation != DSV_READ && operation != DSV_SEARCH && operation != DSV_MODIFY_ENTRY &&
      operation != DSV_SEARCH_FILTER) {
    return ERR_BAD_VERB;
  }
  StartRequest(buf, operation);
  return buf->content == BufContent::Request && buf->length > 0 ? SUCCESSFUL : ERR_BUFFER_FULL;
}

NWDSCCODE NWDSFreeBuf(Buf_T* buf) {
  if (buf == nullptr) return ERR_NULL_POINTER;
  // One look at the live buffers both checks the handle and deletes it.
  return DeleteBuffer(buf) ? SUCCESSFUL : ERR_INVALID_HANDLE;
}

NWDSCCODE NWDSPutAttrName(NWDSContextHandle context, Buf_T* buf, const char* attrName) {
  NWDSCCODE ccode = CheckCall(context, buf);
  if (ccode != SUCCESSFUL) return ccode;
  if (attrName == nullptr) return ERR_NULL_POINTER;
  if (buf->content != BufContent::Request ||
      (buf->operation != DSV_READ && buf->operation != DSV_SEARCH)) {
    return ERR_BAD_VERB;
  }
  std::string room;
  return AppendRequestItem(buf, RequestItem::Kind::AttrName, 0, 0, false,
                           Utf8Text(attrName, &room), {})
             ? SUCCESSFUL
             : ERR_BUFFER_FULL;
}

NWDSCCODE NWDSPutChange(NWDSContextHandle context, Buf_T* buf, std::uint32_t changeType,
                        const char* attrName) {
  NWDSCCODE ccode = CheckCall(context, buf);
  if (ccode != SUCCESSFUL) return ccode;
  if (attrName == nullptr) return ERR_NULL_POINTER;
  if (buf->content != BufContent::Request || buf->operation != DSV_MODIFY_ENTRY) {
    return ERR_BAD_VERB;
  }
  // Values are the only thing the client adds to or removes from an attribute.
  if (changeType != DS_ADD_VALUE && changeType != DS_REMOVE_VALUE) return ERR_BAD_VERB;
  std::string room;
  return AppendRequestItem(buf, RequestItem::Kind::Change, changeType, 0, false,
                           Utf8Text(attrName, &room), {})
             ? SUCCESSFUL
             : ERR_BUFFER_FULL;
}

NWDSCCODE NWDSPutAttrVal(NWDSContextHandle context, Buf_T* buf, std::uint32_t syntaxID,
                         const void* attrVal) {
  NWDSCCODE ccode = CheckCall(context, buf);
  if (ccode != SUCCESSFUL) return ccode;
  if (attrVal == nullptr) return ERR_NULL_POINTER;
  // A value goes to the change put before it.
  if (buf->operation != DSV_MODIFY_ENTRY || RequestItemCount(*buf) == 0) return ERR_BAD_VERB;
  if (syntaxID != SYN_OBJECT_ACL) return ERR_BAD_SYNTAX;
  const auto* value = static_cast<const Object_ACL_T*>(attrVal);
  if (value->protectedAttrName == nullptr || value->subjectName == nullptr) {
    return ERR_NULL_POINTER;
  }
  std::string attrRoom;
  std::string subjectRoom;
  return AppendRequestItem(buf, RequestItem::Kind::Value, syntaxID, value->privileges, false,
                           Utf8Text(value->protectedAttrName, &attrRoom),
                           Utf8Text(value->subjectName, &subjectRoom))
             ? SUCCESSFUL
             : ERR_BUFFER_FULL;
}

NWDSCCODE NWDSGetObjectCount(NWDSContextHandle context, Buf_T* buf, std::uint32_t* objectCount) {
  NWDSCCODE ccode = CheckCall(context, buf);
  if (ccode != SUCCESSFUL) return ccode;
  if (objectCount == nullptr) return ERR_NULL_POINTER;
  return ReadResultCount(buf, BufContent::SearchResult, objectCount);
}

NWDSCCODE NWDSGetObjectName(NWDSContextHandle context, Buf_T* buf, char* objectName,
                            std::uint32_t* attrCount, Object_Info_T* objectInfo) {
  NWDSCCODE ccode = CheckCall(context, buf);
  if (ccode != SUCCESSFUL) return ccode;
  if (objectName == nullptr) return ERR_NULL_POINTER;
  BufferText name;
  BufferText baseClass;
  const std::size_t at = buf->readPos;
  ccode = ReadNextObject(buf, &name, &baseClass);
  if (ccode != SUCCESSFUL) return ccode;
  if (const std::string* dn = DnNamedAside(*buf, at)) {
    ReportDnTooLong(*dn);
    return ERR_DN_TOO_LONG;
  }
  if (IsPlainText(name) && name.count <= static_cast<std::size_t>(MAX_DN_CHARS)) {
    PutPlainText(name, objectName);
  } else {
    std::string utf8;
    DecodeBufferText(name, &utf8);
    ccode = CopyClientName(utf8, objectName);
    // The caller can show only the code, so which object it was goes to standard error.
    if (ccode == ERR_DN_TOO_LONG) ReportNameTooLong(*FindClientContext(context), utf8);
    if (ccode != SUCCESSFUL) return ccode;
  }
  if (attrCount != nullptr) *attrCount = 0;
  if (objectInfo != nullptr) {
    *objectInfo = Object_Info_T{};
    // A class name longer than the room is cut to it.
    constexpr std::size_t kRoom = sizeof objectInfo->baseClass - 1;
    if (IsPlainText(baseClass)) {
      PutPlainText(BufferText{baseClass.units, std::min(baseClass.count, kRoom)},
                   objectInfo->baseClass);
      return SUCCESSFUL;
    }
    std::string utf8;
    DecodeBufferText(baseClass, &utf8);
    std::string text;
    if (!Utf8ToClientText(utf8, &text)) return ERR_INVALID_NAME;
    std::snprintf(objectInfo->baseClass, sizeof objectInfo->baseClass, "%s", text.c_str());
  }
  return SUCCESSFUL;
}

NWDSCCODE NWDSGetAttrCount(NWDSContextHandle context, Buf_T* buf, std::uint32_t* attrCount) {
  NWDSCCODE ccode = CheckCall(context, buf);
  if (ccode != SUCCESSFUL) return ccode;
  if (attrCount == nullptr) return ERR_NULL_POINTER;
  return ReadResultCount(buf, BufContent::ReadResult, attrCount);
}

NWDSCCODE NWDSGetAttrName(NWDSContextHandle context, Buf_T* buf, char* attrName,
                          std::uint32_t* attrValCount, std::uint32_t* syntaxID) {
  NWDSCCODE ccode = CheckCall(context, buf);
  if (ccode != SUCCESSFUL) return ccode;
  if (attrName == nullptr || attrValCount == nullptr || syntaxID == nullptr) {
    return ERR_NULL_POINTER;
  }
  BufferText units;
  ccode = ReadNextAttribute(buf, &units, attrValCount, syntaxID);
  if (ccode != SUCCESSFUL) return ccode;
  // A schema name longer than the caller's room is cut to it.
  constexpr std::size_t kRoom = MAX_SCHEMA_NAME_CHARS;
  if (IsPlainText(units)) {
    PutPlainText(BufferText{units.units, std::min(units.count, kRoom)}, attrName);
    return SUCCESSFUL;
  }
  std::string name;
  DecodeBufferText(units, &name);
  std::string text;
  if (!Utf8ToClientText(name, &text)) return ERR_INVALID_NAME;
  std::snprintf(attrName, kRoom + 1, "%s", text.c_str());
  return SUCCESSFUL;
}

NWDSCCODE NWDSComputeAttrValSize(NWDSContextHandle context, Buf_T* buf, std::uint32_t syntaxID,
                                 std::uint32_t* attrValSize) {
  NWDSCCODE ccode = CheckCall(context, buf);
  if (ccode != SUCCESSFUL) return ccode;
  if (attrValSize == nullptr) return ERR_NULL_POINTER;
  if (const PlainAclLook* plain = PlainAclValue(buf, syntaxID)) {
    *attrValSize = static_cast<std::uint32_t>(sizeof(Object_ACL_T) +
                                              plain->protectedAttrName.count + 1 +
                                              plain->subjectName.count + 1);
    return SUCCESSFUL;
  }
  const ClientAclValue* value = nullptr;
  ccode = PeekAclValue(buf, syntaxID, &value);
  if (ccode != SUCCESSFUL) return ccode;
  *attrValSize = static_cast<std::uint32_t>(AclValueSize(*value));
  return SUCCESSFUL;
}

NWDSCCODE NWDSGetAttrVal(NWDSContextHandle context, Buf_T* buf, std::uint32_t syntaxID,
                         void* attrVal) {
  NWDSCCODE ccode = CheckCall(context, buf);
  if (ccode != SUCCESSFUL) return ccode;
  if (attrVal == nullptr) return ERR_NULL_POINTER;
  auto* bytes = static_cast<char*>(attrVal);
  if (const PlainAclLook* plain = PlainAclValue(buf, syntaxID)) {
    char* protectedText = bytes + sizeof(Object_ACL_T);
    char* subjectText = PutPlainText(plain->protectedAttrName, protectedText);
    PutPlainText(plain->subjectName, subjectText);
    Object_ACL_T value{protectedText, subjectText, plain->privileges};
    std::memcpy(bytes, &value, sizeof value);
    SkipAclValue(buf, plain->size);
    return SUCCESSFUL;
  }
  const ClientAclValue* looked = nullptr;
  ccode = PeekAclValue(buf, syntaxID, &looked);
  if (ccode != SUCCESSFUL) return ccode;
  const std::string& protectedAttrName = looked->protectedAttrName;
  const std::string& subjectName = looked->subjectName;
  char* protectedText = bytes + sizeof(Object_ACL_T);
  char* subjectText = protectedText + protectedAttrName.size() + 1;
  std::memcpy(protectedText, protectedAttrName.c_str(), protectedAttrName.size() + 1);
  std::memcpy(subjectText, subjectName.c_str(), subjectName.size() + 1);
  Object_ACL_T value{protectedText, subjectText, looked->privileges};
  std::memcpy(bytes, &value, sizeof value);
  ReadNextAclValue(buf, true, nullptr);
  return SUCCESSFUL;
}

}  // namespace larkspur
