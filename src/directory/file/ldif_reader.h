#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct berval;

namespace larkspur {

/// One attribute line of a record, unfolded and decoded; views live to the reader's next call.
struct LdifAttribute {
  std::string_view type;        // attribute description as written
  std::string_view value;       // decoded value
  bool base64 = false;          // the value was written base64 ("::")
  bool separator = false;       // the line is the "-" that ends a change in a change record
  std::size_t valueOffset = 0;  // offset of the value in the text when it stands there verbatim
  bool verbatim = false;        // value is text.substr(valueOffset, value.size())
  unsigned long line = 0;       // line number of its first line
  std::size_t rawBegin = 0;     // offset of its first byte in the text
  std::size_t rawEnd = 0;       // one past the line end of its last continuation line
};

/// What reading one attribute line gave.
enum class LdifStep { Attribute, End, Fault };

/// Splits an LDIF text into records and reads each record's attribute lines in order, past
/// comments, in one pass; a URL value is a fault, never fetched. A record is a run of lines
/// between empty lines; a run of only comments reads as a record of no lines.
class LdifRecordReader {
 public:
  explicit LdifRecordReader(std::string_view text);
  /// Moves past the empty lines that end a record (Next gave End, or SkipRecord) to the next
  /// record; false at the text's end.
  bool NextRecord();
  /// Moves past the lines of the record that Next has not read (after a fault too), up to the
  /// empty line that ends it; Offset() is then one past its last line.
  void SkipRecord();
  /// Returns the offset of the record's first byte.
  std::size_t RecordBegin() const { return recordBegin_; }
  /// Returns the offset reading stands at: once Next gave End, one past the record's last line.
  std::size_t Offset() const { return pos_; }
  /// Returns the number of lines passed so far.
  unsigned long LinesRead() const { return line_ - 1; }
  /// Reads the next attribute line; on Fault, fault and faultLine say what and where.
  LdifStep Next(LdifAttribute* attribute, std::string* fault, unsigned long* faultLine);

 private:
  /// Reads the logical line at pos_ (begin), of which the first physical line has length bytes
  /// and is followed by next, through the parser; false for a comment, else *step says what.
  bool ReadParsedLine(std::size_t begin, unsigned long line, std::size_t length, std::size_t next,
                      LdifAttribute* attribute, std::string* fault, unsigned long* faultLine,
                      LdifStep* step);
  /// Gathers the logical line at pos_ into scratch_ (its first physical line length bytes long,
  /// followed by next) and moves past it; returns true when it was folded.
  bool GatherLine(std::size_t length, std::size_t next);
  /// Returns what makes the gathered line (no comment, no "-") no valid attribute line, or
  /// null with *colon at its first colon.
  const char* LineFault(std::size_t* colon) const;
  /// Gives attribute the value the parser read from scratch_ (allocated: in storage of the
  /// parser's own, which this frees), standing verbatim in the text where it may (mayStand: the
  /// line was neither base64 nor folded) and does; begin is where the line starts.
  void TakeParsedValue(const berval& value, bool allocated, bool mayStand, std::size_t begin,
                       LdifAttribute* attribute);
  /// Returns true when the line at pos_ that ends at lineEnd, past cleanTo_, holds no NUL byte
  /// and no carriage return but that of a CR LF line end.
  bool IsCleanLine(std::size_t lineEnd);
  /// Moves *freeTo, which ends a run of text holding no such byte, on to the next one at or past
  /// pos_, or at least to lineEnd.
  void LookAhead(char byte, std::size_t lineEnd, std::size_t* freeTo) const;

  std::string_view text_;
  std::size_t pos_;
  std::size_t end_;
  unsigned long line_;
  std::size_t recordBegin_;
  std::size_t cleanTo_;        // the text from pos_ up to here holds no NUL byte and no CR
  std::size_t nulFreeTo_ = 0;  // the text from pos_ up to here holds no NUL byte
  std::size_t crFreeTo_ = 0;   // the text from pos_ up to here holds no carriage return
  std::string scratch_;  // the unfolded line, decoded in place
  std::string owned_;    // a decoded value the parser allocated
};

/// Returns true when type is a valid LDIF attribute description (name or OID, options allowed).
bool IsAttributeDescription(std::string_view type);

}  // namespace larkspur
