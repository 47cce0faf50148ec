#include "directory/client/ds_buffer.h"

#include <algorithm>
#include <cstring>

#include "pc/ascii_run.h"
#include "pc/utf8.h"

namespace larkspur {
namespace {

// Marks the first word of every request and result so a stray buffer is recognised.
constexpr std::uint32_t kRequestMark = 0x5251534Cu;
constexpr std::uint32_t kResultMark = 0x5253544Cu;

std::size_t Padded(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

// The bytes a text of units code units takes: its size, the units and their terminator, padded.
std::size_t TextBytes(std::size_t units) { return 4 + Padded((units + 1) * 2); }

// Writes the size, the code units and the terminator of a text of units code units at at,
// whose units stand there already, with the padding after them.
void FinishText(std::size_t units, std::uint8_t* at) {
  const auto size = static_cast<std::uint32_t>((units + 1) * 2);
  std::memcpy(at, &size, sizeof size);
  // The terminator, and the padding that follows it when the units are even in number.
  constexpr char16_t kZero = 0;
  std::memcpy(at + 4 + units * 2, &kZero, sizeof kZero);
  if (units % 2 == 0) std::memcpy(at + 6 + units * 2, &kZero, sizeof kZero);
}

// Writes a plain text (see IsPlainChar) as a buffer text at at (TextBytes(text.size()) bytes);
// false, having written some of them, when it is not plain.
bool WritePlainText(std::string_view text, std::uint8_t* at) {
  if (!WidenPlainText(text, at + 4)) return false;
  FinishText(text.size(), at);
  return true;
}

// Appends to a buffer; every Put checks the room left, and a failed item is undone by the caller.
class Writer {
 public:
  explicit Writer(Buf_T* buf) : buf_(buf), start_(buf->length) {}
  bool PutNumber(std::uint32_t value) {
    if (buf_->bytes.size() - buf_->length < 4) return Fail();
    std::memcpy(buf_->bytes.data() + buf_->length, &value, 4);
    buf_->length += 4;
    return true;
  }
  bool PutText(std::string_view utf8) {
    const std::size_t room = buf_->bytes.size() - buf_->length;
    std::uint8_t* const at = buf_->bytes.data() + buf_->length;
    // Plain text, what names nearly always are, is one code unit a byte: it is written as it
    // is checked, and only other text is counted and written again.
    if (room >= TextBytes(utf8.size()) && WritePlainText(utf8, at)) {
      buf_->length += TextBytes(utf8.size());
      return true;
    }
    const std::size_t units = Utf16Length(utf8);
    if (room < TextBytes(units)) return Fail();
    WriteUtf16(utf8, at + 4);
    FinishText(units, at);
    buf_->length += TextBytes(units);
    return true;
  }
  bool Fail() {
    buf_->length = start_;
    return false;
  }
 private:
  Buf_T* buf_;
  std::size_t start_;
};

class Reader {
 public:
  Reader(const Buf_T& buf, std::size_t pos) : buf_(buf), pos_(pos) {}
  bool GetNumber(std::uint32_t* value) {
    if (buf_.length < 4 || pos_ > buf_.length - 4) return false;
    std::memcpy(value, buf_.bytes.data() + pos_, 4);
    pos_ += 4;
    return true;
  }
  bool GetText(std::string* utf8) {
    BufferText text;
    if (!GetUnits(&text)) return false;
    ReadUtf16(text.units, text.count, utf8);
    return true;
  }
  // Takes a text without decoding it.
  bool GetUnits(BufferText* text) {
    std::uint32_t size = 0;
    if (!GetNumber(&size)) return false;
    if (size < 2 || size % 2 != 0 || Padded(size) > buf_.length - pos_) return false;
    const std::uint8_t* units = buf_.bytes.data() + pos_;
    if (units[size - 2] != 0 || units[size - 1] != 0) return false;
    text->units = units;
    text->count = size / 2 - 1;
    pos_ += Padded(size);
    return true;
  }
  std::size_t Pos() const { return pos_; }

 private:
  const Buf_T& buf_;
  std::size_t pos_;
};

void WriteNumberAt(Buf_T* buf, std::size_t pos, std::uint32_t value) {
  std::memcpy(buf->bytes.data() + pos, &value, 4);
}

std::uint32_t NumberAt(const Buf_T& buf, std::size_t pos) {
  std::uint32_t value = 0;
  std::memcpy(&value, buf.bytes.data() + pos, 4);
  return value;
}

// Header of every request and result: mark, operation, item count.
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kCountPos = 8;

void StartBuffer(Buf_T* buf, std::uint32_t mark, std::uint32_t operation, BufContent content) {
  buf->length = 0;
  buf->content = content;
  buf->operation = operation;
  buf->readPos = kHeaderSize;
  buf->itemsLeft = 0;
  buf->valuesLeft = 0;
  buf->valueSyntax = 0;
  buf->valueCountPos = 0;
  buf->looked.pos = 0;
  buf->plain.pos = 0;
  buf->namedAside.clear();
  if (buf->bytes.size() < kHeaderSize) return;
  WriteNumberAt(buf, 0, mark);
  WriteNumberAt(buf, 4, operation);
  WriteNumberAt(buf, kCountPos, 0);
  buf->length = kHeaderSize;
}

bool HasHeader(const Buf_T& buf, std::uint32_t mark) {
  return buf.length >= kHeaderSize && NumberAt(buf, 0) == mark;
}

void CountItem(Buf_T* buf) { WriteNumberAt(buf, kCountPos, NumberAt(*buf, kCountPos) + 1); }


}  // namespace

void ResetBuffer(Buf_T* buf) {
  buf->length = 0;
  buf->content = BufContent::Nothing;
  buf->operation = 0;
  buf->readPos = 0;
  buf->itemsLeft = 0;
  buf->valuesLeft = 0;
  buf->valueSyntax = 0;
  buf->valueCountPos = 0;
  buf->looked.pos = 0;
  buf->looked.privileges = 0;
  buf->looked.protectedAttrName.clear();
  buf->looked.subjectName.clear();
  buf->plain = PlainAclLook{};
  buf->decoded.privileges = 0;
  buf->decoded.protectedAttrName.clear();
  buf->decoded.subjectName.clear();
  buf->namedAside.clear();
}

void StartRequest(Buf_T* buf, std::uint32_t operation) {
  StartBuffer(buf, kRequestMark, operation, BufContent::Request);
}

bool AppendRequestItem(Buf_T* buf, const RequestItem& item) {
  return AppendRequestItem(buf, item.kind, item.first, item.second, item.hasText, item.text,
                           item.subject);
}

bool AppendRequestItem(Buf_T* buf, RequestItem::Kind kind, std::uint32_t first,
                       std::uint32_t second, bool hasText, std::string_view text,
                       std::string_view subject) {
  if (!HasHeader(*buf, kRequestMark)) return false;
  // An item of plain texts, as items nearly always are, is written at once where it fits.
  const std::size_t at = buf->length;
  const std::size_t textBytes = TextBytes(text.size());
  const std::size_t plainSize = 16 + textBytes + TextBytes(subject.size());
  std::uint8_t* const bytes = buf->bytes.data() + at;
  if (buf->bytes.size() - at >= plainSize && WritePlainText(text, bytes + 16) &&
      WritePlainText(subject, bytes + 16 + textBytes)) {
    const std::uint32_t numbers[4] = {static_cast<std::uint32_t>(kind), first, second,
                                      hasText ? 1u : 0u};
    std::memcpy(bytes, numbers, sizeof numbers);
    buf->length += plainSize;
    CountItem(buf);
    return true;
  }
  Writer writer(buf);
  bool ok = writer.PutNumber(static_cast<std::uint32_t>(kind)) && writer.PutNumber(first) &&
            writer.PutNumber(second) && writer.PutNumber(hasText ? 1 : 0) &&
            writer.PutText(text) && writer.PutText(subject);
  if (ok) CountItem(buf);
  return ok;
}

std::uint32_t RequestItemCount(const Buf_T& buf) {
  if (buf.content != BufContent::Request || !HasHeader(buf, kRequestMark)) return 0;
  return NumberAt(buf, kCountPos);
}

bool ReadRequestItems(const Buf_T& buf, std::vector<RequestItem>* items) {
  items->clear();
  RequestReader reader(buf);
  RequestItem item;
  while (reader.Next(&item)) items->push_back(item);
  return !reader.Faulty();
}

RequestReader::RequestReader(const Buf_T& buf) : buf_(buf), pos_(kHeaderSize) {
  if (buf.content != BufContent::Request || !HasHeader(buf, kRequestMark)) {
    faulty_ = true;
  } else {
    left_ = NumberAt(buf, kCountPos);
  }
}

bool RequestReader::Next(RequestItem* item) {
  if (faulty_ || left_ == 0) return false;
  Reader reader(buf_, pos_);
  std::uint32_t kind = 0;
  std::uint32_t hasText = 0;
  if (!reader.GetNumber(&kind) || !reader.GetNumber(&item->first) ||
      !reader.GetNumber(&item->second) || !reader.GetNumber(&hasText) ||
      !reader.GetText(&item->text) || !reader.GetText(&item->subject) || kind < 1 || kind > 4) {
    faulty_ = true;
    return false;
  }
  item->kind = static_cast<RequestItem::Kind>(kind);
  item->hasText = hasText != 0;
  pos_ = reader.Pos();
  --left_;
  return true;
}

void StartResult(Buf_T* buf, std::uint32_t operation) {
  StartBuffer(buf, kResultMark, operation,
              operation == DSV_SEARCH ? BufContent::SearchResult : BufContent::ReadResult);
}

bool AppendObject(Buf_T* buf, const ObjectRecord& object) {
  return AppendObject(buf, object.name, object.baseClass);
}

bool AppendObject(Buf_T* buf, std::string_view name, std::string_view baseClass) {
  if (buf->content != BufContent::SearchResult || !HasHeader(*buf, kResultMark)) return false;
  Writer writer(buf);
  bool ok = writer.PutText(name) && writer.PutText(baseClass);
  if (ok) CountItem(buf);
  return ok;
}

bool AppendObjectNamedAside(Buf_T* buf, std::string_view baseClass, std::string dn) {
  const std::size_t at = buf->length;
  if (!AppendObject(buf, std::string_view(), baseClass)) return false;
  buf->namedAside.emplace_back(at, std::move(dn));
  return true;
}

const std::string* DnNamedAside(const Buf_T& buf, std::size_t pos) {
  for (const auto& [at, dn] : buf.namedAside) {
    if (at == pos) return &dn;
  }
  return nullptr;
}

bool AppendAttribute(Buf_T* buf, std::string_view name, std::uint32_t syntax) {
  if (buf->content != BufContent::ReadResult || !HasHeader(*buf, kResultMark)) return false;
  Writer writer(buf);
  bool ok = writer.PutText(name) && writer.PutNumber(syntax);
  std::size_t countPos = buf->length;
  ok = ok && writer.PutNumber(0);
  if (!ok) return false;
  buf->valueCountPos = countPos;
  CountItem(buf);
  return true;
}

bool AppendAclValue(Buf_T* buf, const AclRecord& value) {
  return AppendAclValue(buf, value.privileges, value.protectedAttrName, value.subjectName);
}

bool AppendAclValue(Buf_T* buf, std::uint32_t privileges, std::string_view protectedAttrName,
                    std::string_view subjectName) {
  if (buf->content != BufContent::ReadResult || buf->valueCountPos == 0) return false;
  const std::size_t sizePos = buf->length;
  // A value of plain texts, as values nearly always are, is written at once where it fits.
  const std::size_t attrBytes = TextBytes(protectedAttrName.size());
  const std::size_t plainSize = 8 + attrBytes + TextBytes(subjectName.size());
  std::uint8_t* const at = buf->bytes.data() + sizePos;
  if (buf->bytes.size() - sizePos >= plainSize && WritePlainText(protectedAttrName, at + 8) &&
      WritePlainText(subjectName, at + 8 + attrBytes)) {
    std::memcpy(at + 4, &privileges, sizeof privileges);
    buf->length += plainSize;
  } else {
    Writer writer(buf);
    const bool ok = writer.PutNumber(0) && writer.PutNumber(privileges) &&
                    writer.PutText(protectedAttrName) && writer.PutText(subjectName);
    if (!ok) return false;
  }
  // The record's own size lets a reader step over values it does not want.
  WriteNumberAt(buf, sizePos, static_cast<std::uint32_t>(buf->length - sizePos));
  WriteNumberAt(buf, buf->valueCountPos, NumberAt(*buf, buf->valueCountPos) + 1);
  return true;
}

NWDSCCODE ReadResultCount(Buf_T* buf, BufContent content, std::uint32_t* count) {
  if (buf->content != content || !HasHeader(*buf, kResultMark)) return ERR_BAD_VERB;
  *count = NumberAt(*buf, kCountPos);
  if (buf->readPos == kHeaderSize) buf->itemsLeft = *count;
  return SUCCESSFUL;
}

NWDSCCODE ReadNextObject(Buf_T* buf, BufferText* name, BufferText* baseClass) {
  std::uint32_t count = 0;
  NWDSCCODE ccode = ReadResultCount(buf, BufContent::SearchResult, &count);
  if (ccode != SUCCESSFUL) return ccode;
  if (buf->itemsLeft == 0) return ERR_BUFFER_EMPTY;
  Reader reader(*buf, buf->readPos);
  if (!reader.GetUnits(name) || !reader.GetUnits(baseClass)) return ERR_BAD_VERB;
  buf->readPos = reader.Pos();
  --buf->itemsLeft;
  return SUCCESSFUL;
}

NWDSCCODE ReadNextAttribute(Buf_T* buf, std::string* name, std::uint32_t* valueCount,
                            std::uint32_t* syntax) {
  BufferText text;
  const NWDSCCODE ccode = ReadNextAttribute(buf, &text, valueCount, syntax);
  if (ccode == SUCCESSFUL) DecodeBufferText(text, name);
  return ccode;
}

void DecodeBufferText(BufferText text, std::string* utf8) {
  ReadUtf16(text.units, text.count, utf8);
}

NWDSCCODE ReadNextAttribute(Buf_T* buf, BufferText* name, std::uint32_t* valueCount,
                            std::uint32_t* syntax) {
  std::uint32_t count = 0;
  NWDSCCODE ccode = ReadResultCount(buf, BufContent::ReadResult, &count);
  if (ccode != SUCCESSFUL) return ccode;
  while (buf->valuesLeft > 0) {
    ccode = ReadNextAclValue(buf, true, nullptr);
    if (ccode != SUCCESSFUL) return ccode;
  }
  if (buf->itemsLeft == 0) return ERR_BUFFER_EMPTY;
  Reader reader(*buf, buf->readPos);
  if (!reader.GetUnits(name) || !reader.GetNumber(syntax) || !reader.GetNumber(valueCount)) {
    return ERR_BAD_VERB;
  }
  buf->readPos = reader.Pos();
  --buf->itemsLeft;
  buf->valuesLeft = *valueCount;
  buf->valueSyntax = *syntax;
  return SUCCESSFUL;
}

namespace {

// Checks that a value is next and steps over its size; reader then stands at its parts.
NWDSCCODE StartValue(const Buf_T& buf, Reader* reader, std::uint32_t* size) {
  if (buf.content != BufContent::ReadResult || !HasHeader(buf, kResultMark)) return ERR_BAD_VERB;
  if (buf.valuesLeft == 0) return ERR_BUFFER_EMPTY;
  if (!reader->GetNumber(size) || *size < 4 || *size > buf.length - buf.readPos) {
    return ERR_BAD_VERB;
  }
  return SUCCESSFUL;
}

}  // namespace

NWDSCCODE PeekAclValueTexts(const Buf_T& buf, std::uint32_t* privileges,
                            BufferText* protectedAttrName, BufferText* subjectName,
                            std::uint32_t* size) {
  if (buf.content != BufContent::ReadResult || !HasHeader(buf, kResultMark)) return ERR_BAD_VERB;
  if (buf.valuesLeft == 0) return ERR_BUFFER_EMPTY;
  // The checks of StartValue and the Reader, against the bytes left after each part.
  const std::uint8_t* at = buf.bytes.data() + buf.readPos;
  std::size_t left = buf.length >= buf.readPos ? buf.length - buf.readPos : 0;
  if (left < 8) return ERR_BAD_VERB;
  std::memcpy(size, at, 4);
  if (*size < 4 || *size > left) return ERR_BAD_VERB;
  std::memcpy(privileges, at + 4, 4);
  at += 8;
  left -= 8;
  auto units = [&at, &left](BufferText* text) {
    if (left < 4) return false;
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, at, 4);
    at += 4;
    left -= 4;
    if (bytes < 2 || bytes % 2 != 0 || Padded(bytes) > left) return false;
    if (at[bytes - 2] != 0 || at[bytes - 1] != 0) return false;
    text->units = at;
    text->count = bytes / 2 - 1;
    at += Padded(bytes);
    left -= Padded(bytes);
    return true;
  };
  return units(protectedAttrName) && units(subjectName) ? SUCCESSFUL : ERR_BAD_VERB;
}

void SkipAclValue(Buf_T* buf, std::uint32_t size) {
  buf->readPos += size;
  --buf->valuesLeft;
}

NWDSCCODE ReadNextAclValue(Buf_T* buf, bool consume, AclRecord* value) {
  Reader reader(*buf, buf->readPos);
  std::uint32_t size = 0;
  const NWDSCCODE ccode = StartValue(*buf, &reader, &size);
  if (ccode != SUCCESSFUL) return ccode;
  if (value != nullptr) {
    if (!reader.GetNumber(&value->privileges) || !reader.GetText(&value->protectedAttrName) ||
        !reader.GetText(&value->subjectName)) {
      return ERR_BAD_VERB;
    }
  }
  if (consume) {
    buf->readPos += size;
    --buf->valuesLeft;
  }
  return SUCCESSFUL;
}

}  // namespace larkspur
