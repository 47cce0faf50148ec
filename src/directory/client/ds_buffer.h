#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "directory/nwds.h"

namespace larkspur {

/// What a buffer holds.
enum class BufContent { Nothing, Request, SearchResult, ReadResult };

/// An ACL value of a read result in the client's texts (code page 850), as a call looked at it.
struct ClientAclValue {
  std::size_t pos = 0;  // where the value sits in the buffer; 0 when none was looked at
  std::uint32_t privileges = 0;
  std::string protectedAttrName;
  std::string subjectName;
};

/// One ACL value of a read result.
struct AclRecord {
  std::uint32_t privileges = 0;
  std::string protectedAttrName;  // UTF-8
  std::string subjectName;        // UTF-8, as it is returned
};

/// A text where it sits in a buffer: count UTF-16 code units (unaligned), the terminator not
/// counted.
struct BufferText {
  const std::uint8_t* units = nullptr;
  std::size_t count = 0;
};

/// An ACL value of a read result whose texts a call found plain (see NWDSComputeAttrValSize).
struct PlainAclLook {
  std::size_t pos = 0;  // where the value sits in the buffer; 0 when none was found so
  std::uint32_t size = 0;  // the bytes it takes there
  std::uint32_t privileges = 0;
  BufferText protectedAttrName;
  BufferText subjectName;
};

/// Gives a buffer's bytes without setting them: only the bytes a request or result writes are
/// ever read.
template <typename T>
struct UnsetBytes : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnsetBytes<U>;
  };
  template <typename U>
  void construct(U* at) {
    ::new (static_cast<void*>(at)) U;
  }
};
using BufferBytes = std::vector<std::uint8_t, UnsetBytes<std::uint8_t>>;

/// A client buffer: a fixed number of bytes in the client's own encoding. Numbers are 32-bit,
/// texts are a byte length and UTF-16 code units with their terminator, padded to 4 bytes.
struct Buf_T {
  BufferBytes bytes;                // the whole buffer; its size never changes
  std::size_t length = 0;           // bytes in use
  BufContent content = BufContent::Nothing;
  std::uint32_t operation = 0;      // DSV_ operation it was initialised for
  std::size_t readPos = 0;          // where the next Get call reads
  std::uint32_t itemsLeft = 0;      // objects or attributes not yet read
  std::uint32_t valuesLeft = 0;     // values of the current attribute not yet read
  std::uint32_t valueSyntax = 0;    // syntax of the current attribute
  std::size_t valueCountPos = 0;    // where the value count of the last attribute written sits
  ClientAclValue looked;            // the value last looked at, while the buffer holds it
  PlainAclLook plain;               // the plain value last looked at, while the buffer holds it
  AclRecord decoded;                // room a look at a value decodes it in, value after value
  // The objects of a search result whose names no buffer can hold: where each record sits,
  // and the object's DN, which the message that reading it brings names it by.
  std::vector<std::pair<std::size_t, std::string>> namedAside;
};

/// One item of a request buffer.
struct RequestItem {
  enum class Kind : std::uint32_t { AttrName = 1, FilterToken = 2, Change = 3, Value = 4 };
  Kind kind = Kind::AttrName;
  std::uint32_t first = 0;   // filter token, change type or value syntax
  std::uint32_t second = 0;  // filter syntax or privileges
  std::string text;          // attribute name, filter value or protected attribute name (UTF-8)
  std::string subject;       // subject name of a value (UTF-8)
  bool hasText = false;      // a filter token that carries a value
};

/// One object of a search result.
struct ObjectRecord {
  std::string name;       // UTF-8, as it is returned
  std::string baseClass;  // UTF-8
};

/// Sets every field of a buffer but its bytes as a buffer made anew has it.
void ResetBuffer(Buf_T* buf);

/// Empties buf and sets it up as a request for operation.
void StartRequest(Buf_T* buf, std::uint32_t operation);
/// Appends an item to a request. Returns false, leaving buf as it was, when it does not fit.
bool AppendRequestItem(Buf_T* buf, const RequestItem& item);
/// As above, from the item's parts (texts in UTF-8).
bool AppendRequestItem(Buf_T* buf, RequestItem::Kind kind, std::uint32_t first,
                       std::uint32_t second, bool hasText, std::string_view text,
                       std::string_view subject);
/// Returns the number of items of a request; 0 when buf holds no request.
std::uint32_t RequestItemCount(const Buf_T& buf);
/// Decodes every item of a request. Returns false when the bytes are not a well-formed request.
bool ReadRequestItems(const Buf_T& buf, std::vector<RequestItem>* items);

/// Reads the items of a request one after another, each into the same item.
class RequestReader {
 public:
  explicit RequestReader(const Buf_T& buf);
  /// Reads the next item; its texts keep their room. Returns false after the last item, or
  /// with Faulty() true when the bytes are not a well-formed request.
  bool Next(RequestItem* item);
  bool Faulty() const { return faulty_; }

 private:
  const Buf_T& buf_;
  std::size_t pos_;
  std::uint32_t left_ = 0;
  bool faulty_ = false;
};

/// Empties buf and sets it up to receive a result of operation (DSV_SEARCH or DSV_READ).
void StartResult(Buf_T* buf, std::uint32_t operation);
/// Appends one object to a search result. Returns false, leaving buf as it was, when it does not fit.
bool AppendObject(Buf_T* buf, const ObjectRecord& object);
bool AppendObject(Buf_T* buf, std::string_view name, std::string_view baseClass);
/// Appends an object whose name no buffer can hold to a search result: its record holds no
/// name, and the buffer keeps dn beside it. Returns false when it does not fit either.
bool AppendObjectNamedAside(Buf_T* buf, std::string_view baseClass, std::string dn);
/// Returns the DN kept beside the object record that sits at pos, or null when there is none.
const std::string* DnNamedAside(const Buf_T& buf, std::size_t pos);
/// Appends an attribute header to a read result. Returns false when it does not fit.
bool AppendAttribute(Buf_T* buf, std::string_view name, std::uint32_t syntax);
/// Appends one value to the last attribute of a read result. Returns false when it does not fit.
bool AppendAclValue(Buf_T* buf, const AclRecord& value);
/// As above, from the value's parts (UTF-8).
bool AppendAclValue(Buf_T* buf, std::uint32_t privileges, std::string_view protectedAttrName,
                    std::string_view subjectName);

/// Gives the number of objects or attributes of a result. Returns 0 or ERR_BAD_VERB.
NWDSCCODE ReadResultCount(Buf_T* buf, BufContent content, std::uint32_t* count);
/// Decodes a text of a buffer into UTF-8.
void DecodeBufferText(BufferText text, std::string* utf8);
/// Reads the next object of a search result, its texts where they sit. Returns 0, ERR_BAD_VERB
/// or ERR_BUFFER_EMPTY.
NWDSCCODE ReadNextObject(Buf_T* buf, BufferText* name, BufferText* baseClass);

/// Reads the next attribute header, skipping unread values. Returns 0, ERR_BAD_VERB or ERR_BUFFER_EMPTY.
NWDSCCODE ReadNextAttribute(Buf_T* buf, std::string* name, std::uint32_t* valueCount,
                            std::uint32_t* syntax);
/// As above, giving the name where it sits in the buffer (see BufferText).
NWDSCCODE ReadNextAttribute(Buf_T* buf, BufferText* name, std::uint32_t* valueCount,
                            std::uint32_t* syntax);
/// Reads the next value; with consume false the read position stays. Returns 0 or a code.
NWDSCCODE ReadNextAclValue(Buf_T* buf, bool consume, AclRecord* value);

/// Gives the parts of the next value where they sit and the bytes it takes, checked as
/// ReadNextAclValue checks them, without decoding or taking it. Returns 0 or the code
/// ReadNextAclValue would give.
NWDSCCODE PeekAclValueTexts(const Buf_T& buf, std::uint32_t* privileges,
                            BufferText* protectedAttrName, BufferText* subjectName,
                            std::uint32_t* size);
/// Takes the next value, of the size PeekAclValueTexts gave for it at the same place.
void SkipAclValue(Buf_T* buf, std::uint32_t size);

}  // namespace larkspur
