#include "directory/file/ldif_reader.h"

// ldif.h uses FILE without declaring it.
#include <cstdio>

#include <ldap.h>
#include <ldif.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace larkspur {
namespace {

bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Letters, digits and '-', the bytes of attribute names and options: a table, since every line
// of a tree is looked at.
constexpr std::array<bool, 256> kKeyBytes = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  }
  return table;
}();

bool IsKeyByte(char c) { return kKeyBytes[static_cast<unsigned char>(c)]; }

// Returns the first byte from p on that is not a key byte, or stop. Where stop is not the
// text's end, the byte there ends the line ('\n', or the '\r' of a CR LF), which is none, so
// the run needs no bound of its own.
const char* KeyRunEnd(const char* p, const char* stop, bool stopIsLineEnd) {
  if (stopIsLineEnd) {
    while (IsKeyByte(*p)) ++p;
    return p;
  }
  while (p != stop && IsKeyByte(*p)) ++p;
  return p;
}

// Returns the end of the line starting at pos (the offset of its '\n', or the text's end).
std::size_t LineEnd(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  const char* nl =
      static_cast<const char*>(std::memchr(text.data() + pos, '\n', text.size() - pos));
  return nl == nullptr ? text.size() : static_cast<std::size_t>(nl - text.data());
}

// Returns the length of the line's content without the carriage return of a CR LF line end.
std::size_t ContentLength(std::string_view text, std::size_t pos, std::size_t lineEnd) {
  if (lineEnd > pos && lineEnd < text.size() && text[lineEnd - 1] == '\r') {
    return lineEnd - pos - 1;
  }
  return lineEnd - pos;
}

// The parser reports bad base64 on standard error itself, so it is checked here first.
bool IsBase64(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return true;
  text.remove_prefix(start);
  if (text.size() % 4 != 0) return false;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      ++padding;
      continue;
    }
    if (padding != 0) return false;
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '/') return false;
  }
  return padding <= 2;
}

// Returns a word with the high bit of each byte of word that is zero set, and no other bit.
std::uint64_t ZeroBytes(std::uint64_t word) {
  constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;
  return ~(((word & kLows) + kLows) | word | kLows);
}

// Returns the end of the line at pos (the offset of its '\n', or the text's end) when the line
// holds no NUL byte and no carriage return but that of a CR LF line end; else npos. Most lines
// are such, so this looks at eight bytes at a time for the three bytes that matter.
std::size_t CleanLineEnd(std::string_view text, std::size_t pos) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  std::size_t i = pos;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    const std::uint64_t found =
        ZeroBytes(word) | ZeroBytes(word ^ (kOnes * '\n')) | ZeroBytes(word ^ (kOnes * '\r'));
    if (found != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(found)
                                                                 : std::countl_zero(found);
      i += static_cast<std::size_t>(bit / 8);
      break;
    }
  }
  while (i < text.size() && text[i] != '\n' && text[i] != '\r' && text[i] != '\0') ++i;
  if (i == text.size() || text[i] == '\n') return i;
  if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') return i + 1;
  return std::string_view::npos;
}

// Bytes the parser skips between the colon and a value (isspace in the C locale, less the line
// feed and carriage return that a line never holds here).
bool IsValueLeadSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

}  // namespace

bool IsAttributeDescription(std::string_view type) {
  if (type.empty()) return false;
  std::size_t i = 0;
  if (IsAlpha(type[0])) {
    while (i < type.size() && IsKeyByte(type[i])) ++i;
  } else if (IsDigit(type[0])) {
    // A numeric OID: numbers separated by single dots.
    bool wantDigit = true;
    while (i < type.size() && (IsDigit(type[i]) || type[i] == '.')) {
      if (type[i] == '.') {
        if (wantDigit) return false;
        wantDigit = true;
      } else {
        wantDigit = false;
      }
      ++i;
    }
    if (wantDigit) return false;
  } else {
    return false;
  }
  while (i < type.size()) {
    if (type[i] != ';') return false;
    const std::size_t start = ++i;
    while (i < type.size() && IsKeyByte(type[i])) ++i;
    if (i == start) return false;
  }
  return true;
}

LdifRecordReader::LdifRecordReader(std::string_view text)
    : text_(text), pos_(0), end_(text.size()), line_(1), recordBegin_(0), cleanTo_(0) {}

bool LdifRecordReader::NextRecord() {
  while (pos_ < end_) {
    // Records are mostly parted by one bare line feed.
    if (text_[pos_] == '\n') {
      ++pos_;
      ++line_;
      continue;
    }
    const std::size_t lineEnd = LineEnd(text_, pos_);
    if (ContentLength(text_, pos_, lineEnd) != 0) {
      recordBegin_ = pos_;
      return true;
    }
    pos_ = lineEnd + 1;
    ++line_;
  }
  return false;
}

void LdifRecordReader::SkipRecord() {
  // Raw lines, as they stand: a fault may have stopped reading inside a folded line.
  while (pos_ < end_) {
    const std::size_t lineEnd = LineEnd(text_, pos_);
    if (ContentLength(text_, pos_, lineEnd) == 0) return;
    pos_ = lineEnd < end_ ? lineEnd + 1 : end_;
    ++line_;
  }
}

void LdifRecordReader::LookAhead(char byte, std::size_t lineEnd, std::size_t* freeTo) const {
  // A piece of text at a time is looked at, once, while it is about to be read anyway.
  constexpr std::size_t kPiece = 64u << 10;
  if (*freeTo < pos_) *freeTo = pos_;
  while (*freeTo < lineEnd && text_[*freeTo] != byte) {
    const std::size_t piece = std::min(kPiece, end_ - *freeTo);
    const void* found = std::memchr(text_.data() + *freeTo, byte, piece);
    *freeTo = found == nullptr
                  ? *freeTo + piece
                  : static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
  }
}

bool LdifRecordReader::IsCleanLine(std::size_t lineEnd) {
  LookAhead('\0', lineEnd, &nulFreeTo_);
  LookAhead('\r', lineEnd, &crFreeTo_);
  cleanTo_ = std::min(nulFreeTo_, crFreeTo_);
  return cleanTo_ >= lineEnd || CleanLineEnd(text_, pos_) != std::string_view::npos;
}

namespace {

// Most lines of a tree are plain "type: value" lines, which are read here straight from the
// text: one physical line (the next does not continue it) that is not a comment or "-", holds
// no NUL byte or carriage return but its CR LF line end (the caller has checked that), has a
// colon right after a valid attribute name (options allowed, no OID), and whose value is
// neither base64 (::) nor a URL (:<) and starts, past the spaces and tabs the parser skips,
// with an ASCII byte. The parser gives such a line the same type and value, standing verbatim
// in the text. Every other line, and so every fault, goes through the parser's path below.
// The line is [line, stop), not empty; stopIsLineEnd tells that a line end stands at stop.
bool ReadPlain(const char* line, const char* stop, bool stopIsLineEnd, LdifAttribute* attribute) {
  // The name is read up to the byte that ends it, which must be the colon.
  if (!IsAlpha(line[0])) return false;
  const char* at = KeyRunEnd(line + 1, stop, stopIsLineEnd);
  while (at != stop && *at == ';') {
    const char* const option = ++at;
    at = KeyRunEnd(at, stop, stopIsLineEnd);
    if (at == option) return false;
  }
  if (at == stop || *at != ':') return false;
  const char* const colon = at++;
  if (at != stop && (*at == ':' || *at == '<')) return false;
  // Mostly one space.
  if (at != stop && *at == ' ') ++at;
  while (at != stop && IsValueLeadSpace(*at)) ++at;
  if (at != stop && static_cast<unsigned char>(*at) >= 0x80) return false;
  attribute->type = std::string_view(line, static_cast<std::size_t>(colon - line));
  attribute->value = std::string_view(at, static_cast<std::size_t>(stop - at));
  attribute->base64 = false;
  attribute->separator = false;
  attribute->verbatim = true;
  return true;
}

}  // namespace

bool LdifRecordReader::GatherLine(std::size_t length, std::size_t next) {
  // The logical line: this physical line and every following one that starts with a space.
  scratch_.clear();
  scratch_.append(text_.substr(pos_, length));
  pos_ = next;
  ++line_;
  bool folded = false;
  while (pos_ < end_ && text_[pos_] == ' ') {
    folded = true;
    const std::size_t lineEnd = LineEnd(text_, pos_);
    scratch_.append(text_.substr(pos_ + 1, ContentLength(text_, pos_, lineEnd) - 1));
    pos_ = lineEnd < end_ ? lineEnd + 1 : end_;
    ++line_;
  }
  return folded;
}

const char* LdifRecordReader::LineFault(std::size_t* colon) const {
  if (scratch_.find('\0') != std::string::npos) return "NUL byte in a line";
  *colon = scratch_.find(':');
  if (*colon == std::string::npos) return "line is not \"attribute: value\"";
  if (!IsAttributeDescription(std::string_view(scratch_).substr(0, *colon))) {
    return "bad attribute name";
  }
  const char after = *colon + 1 < scratch_.size() ? scratch_[*colon + 1] : '\0';
  // The parser would open and read a URL value itself; a tree file must not pull other
  // files in, so such a line is refused before it gets there.
  if (after == '<') return "value given as a URL (\":<\") is not accepted";
  if (after == ':' && !IsBase64(std::string_view(scratch_).substr(*colon + 2))) {
    return "bad base64 value";
  }
  return nullptr;
}

bool LdifRecordReader::ReadParsedLine(std::size_t begin, unsigned long line, std::size_t length,
                                      std::size_t next, LdifAttribute* attribute,
                                      std::string* fault, unsigned long* faultLine,
                                      LdifStep* step) {
  const auto give = [step](LdifStep read) {
    *step = read;
    return true;
  };
  const bool folded = GatherLine(length, next);
  if (scratch_[0] == '#') return false;
  // Readers differ on a lone carriage return (some drop it, some keep it in the value), and
  // two readers must never read different names or rights from one file.
  if (scratch_.find('\r') != std::string::npos) {
    *fault = "carriage return inside a line";
    *faultLine = line;
    return give(LdifStep::Fault);
  }
  if (scratch_ == "-") {
    *attribute = LdifAttribute{};
    attribute->separator = true;
    attribute->line = line;
    attribute->rawBegin = begin;
    attribute->rawEnd = pos_;
    return give(LdifStep::Attribute);
  }
  std::size_t colon = 0;
  if (const char* problem = LineFault(&colon)) {
    *fault = problem;
    *faultLine = line;
    return give(LdifStep::Fault);
  }
  const bool base64 = colon + 1 < scratch_.size() && scratch_[colon + 1] == ':';
  berval type{0, nullptr};
  berval value{0, nullptr};
  int freeValue = 0;
  if (base64 && scratch_.find_first_not_of(' ', colon + 2) == std::string::npos) {
    // "attr::" with nothing after it is an empty value (RFC 2849), which the parser refuses.
    type = berval{colon, scratch_.data()};
  } else if (ldif_parse_line2(scratch_.data(), &type, &value, &freeValue) != 0) {
    *fault = base64 ? "bad base64 value" : "bad line";
    *faultLine = line;
    return give(LdifStep::Fault);
  }
  attribute->type = std::string_view(type.bv_val, type.bv_len);
  attribute->base64 = base64;
  attribute->separator = false;
  TakeParsedValue(value, freeValue != 0, !base64 && !folded, begin, attribute);
  attribute->line = line;
  attribute->rawBegin = begin;
  attribute->rawEnd = pos_;
  return give(LdifStep::Attribute);
}

void LdifRecordReader::TakeParsedValue(const berval& value, bool allocated, bool mayStand,
                                       std::size_t begin, LdifAttribute* attribute) {
  if (allocated) {
    owned_.assign(value.bv_val, value.bv_len);
    ber_memfree(value.bv_val);
    attribute->value = owned_;
  } else {
    attribute->value =
        std::string_view(value.bv_val == nullptr ? "" : value.bv_val, value.bv_len);
  }
  // The parser may also drop bytes inside a value (carriage returns), so verbatim is checked.
  attribute->verbatim = false;
  attribute->valueOffset = 0;
  if (mayStand && !allocated && value.bv_val != nullptr) {
    const std::size_t at = begin + static_cast<std::size_t>(value.bv_val - scratch_.data());
    attribute->verbatim = text_.substr(at, attribute->value.size()) == attribute->value;
    attribute->valueOffset = attribute->verbatim ? at : 0;
  }
}

LdifStep LdifRecordReader::Next(LdifAttribute* attribute, std::string* fault,
                                unsigned long* faultLine) {
  while (pos_ < end_) {
    const std::size_t begin = pos_;
    const unsigned long line = line_;
    if (text_[begin] == ' ') {
      *fault = "continuation line with no line before it";
      *faultLine = line;
      return LdifStep::Fault;
    }
    const std::size_t lineEnd = LineEnd(text_, pos_);
    const std::size_t length = ContentLength(text_, pos_, lineEnd);
    // An empty line ends the record.
    if (length == 0) break;
    const bool clean = lineEnd <= cleanTo_ || IsCleanLine(lineEnd);
    const std::size_t next = lineEnd < end_ ? lineEnd + 1 : end_;
    const char* const content = text_.data() + begin;
    if (clean && (next == end_ || text_[next] != ' ') &&
        ReadPlain(content, content + length, begin + length < text_.size(), attribute)) {
      attribute->valueOffset = static_cast<std::size_t>(attribute->value.data() - text_.data());
      pos_ = next;
      ++line_;
      attribute->line = line;
      attribute->rawBegin = begin;
      attribute->rawEnd = pos_;
      return LdifStep::Attribute;
    }
    // Every other line, and so every fault, goes through the parser's path; a comment is passed.
    LdifStep step;
    if (ReadParsedLine(begin, line, length, next, attribute, fault, faultLine, &step)) return step;
  }
  return LdifStep::End;
}

}  // namespace larkspur
