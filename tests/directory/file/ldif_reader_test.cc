#include "directory/file/ldif_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace larkspur {
namespace {

// Returns "line type=value" for every attribute of every record, or the fault.
std::vector<std::string> ReadAll(std::string_view text) {
  std::vector<std::string> lines;
  LdifRecordReader record(text);
  while (record.NextRecord()) {
    // A run of only comments is no record.
    const std::size_t heading = lines.size();
    lines.push_back("record " + std::to_string(record.LinesRead() + 1));
    LdifAttribute attr;
    std::string fault;
    unsigned long line = 0;
    LdifStep step;
    while ((step = record.Next(&attr, &fault, &line)) == LdifStep::Attribute) {
      if (attr.separator) {
        lines.push_back(std::to_string(attr.line) + " -");
        continue;
      }
      lines.push_back(std::to_string(attr.line) + " " + std::string(attr.type) + "=" +
                      std::string(attr.value) + (attr.base64 ? " (base64)" : "") +
                      (attr.verbatim ? "" : " (decoded)"));
      // The raw bytes of a line are the line as written.
      EXPECT_EQ(attr.type, text.substr(attr.rawBegin, attr.type.size()));
    }
    if (step == LdifStep::Fault) lines.push_back("fault " + std::to_string(line) + " " + fault);
    if (lines.size() == heading + 1) lines.pop_back();
    record.SkipRecord();
  }
  return lines;
}

// Where a record read alone stands in the whole text: its first byte and line.
struct Place {
  std::size_t offset = 0;
  unsigned long line = 0;
};

// Returns "line type=value verbatim-offset" for an attribute line, or the fault, as they stand
// in the whole text.
std::string Described(LdifStep step, const LdifAttribute& attr, unsigned long line,
                      const std::string& fault, Place at) {
  if (step == LdifStep::Fault) return "fault " + std::to_string(line + at.line) + " " + fault;
  return std::to_string(attr.line + at.line) + (attr.separator ? " -" : " ") +
         std::string(attr.type) + "=" + std::string(attr.value) +
         (attr.verbatim ? " @" + std::to_string(attr.valueOffset + at.offset) : " (decoded)") +
         " [" + std::to_string(attr.rawBegin + at.offset) + "," +
         std::to_string(attr.rawEnd + at.offset) + ")";
}

// Describes the lines of the record reader is at, up to its end or its first fault.
std::vector<std::string> RecordLines(LdifRecordReader* record, Place at = {}) {
  LdifAttribute attr;
  std::string fault;
  unsigned long line = 0;
  std::vector<std::string> read;
  LdifStep step;
  while ((step = record->Next(&attr, &fault, &line)) != LdifStep::End) {
    read.push_back(Described(step, attr, line, fault, at));
    if (step == LdifStep::Fault) break;
  }
  return read;
}

// Reads text in one pass; a record shows as its bytes' place, then its lines.
std::vector<std::string> ReadInOnePass(std::string_view text) {
  std::vector<std::string> lines;
  LdifRecordReader record(text);
  while (record.NextRecord()) {
    const std::size_t begin = record.RecordBegin();
    const std::vector<std::string> read = RecordLines(&record);
    record.SkipRecord();
    if (read.empty()) continue;  // only comments
    lines.push_back("record [" + std::to_string(begin) + "," + std::to_string(record.Offset()) +
                    ")");
    lines.insert(lines.end(), read.begin(), read.end());
  }
  return lines;
}

// As ReadInOnePass, reading each run of lines between empty lines as a text of its own: the
// runs are found by a plain loop, and nothing one record's reading leaves behind can reach the
// next.
std::vector<std::string> ReadEachAlone(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  unsigned long line = 1;
  while (pos < text.size()) {
    const std::size_t newline = text.find('\n', pos);
    const std::size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
    std::size_t length = next - pos - (newline == std::string_view::npos ? 0 : 1);
    if (length > 0 && newline != std::string_view::npos && text[newline - 1] == '\r') --length;
    if (length == 0) {
      pos = next;
      ++line;
      continue;
    }
    const Place at{pos, line - 1};
    std::size_t end = pos;
    while (end < text.size()) {
      const std::size_t nl = text.find('\n', end);
      const std::size_t after = nl == std::string_view::npos ? text.size() : nl + 1;
      std::size_t content = after - end - (nl == std::string_view::npos ? 0 : 1);
      if (content > 0 && nl != std::string_view::npos && text[nl - 1] == '\r') --content;
      if (content == 0) break;
      end = after;
      ++line;
    }
    pos = end;
    LdifRecordReader alone(text.substr(at.offset, end - at.offset));
    EXPECT_TRUE(alone.NextRecord());
    const std::vector<std::string> read = RecordLines(&alone, at);
    if (read.empty()) continue;
    lines.push_back("record [" + std::to_string(at.offset) + "," + std::to_string(end) + ")");
    lines.insert(lines.end(), read.begin(), read.end());
  }
  return lines;
}

// Reading in one pass must give every record, line, value, place and fault that reading each
// record alone gives, whatever bytes the text holds and however long it is.
TEST(LdifReader, OnePassReadsWhatEachRecordAloneGives) {
  std::string longClean;
  std::string longCrLf;
  for (int i = 0; i < 3000; ++i) {
    longClean += "dn: cn=U" + std::to_string(i) + ",o=A\nobjectClass: top\ncn: U\n\n";
    longCrLf += "dn: cn=U" + std::to_string(i) + ",o=A\r\ncn: U\r\n\r\n";
  }
  const std::string kTexts[] = {
      "version: 1\n\n# c\n#  c\n still c\n\ndn: o=A\r\nx: fol\r\n ded\r\n#in\ncn:: Qm9i\n"
      "-\n\n\n\ndn: o=Last",
      "\n\r\n\ndn: o=A\n# only\n\n# comments\n\ndn: o=B\n\n",
      "dn: o=A\n\r\n",
      "dn: o=A\nx: 1\r",
      std::string("dn: o=A\nx: a\0b\n", 15),
      longClean,
      longCrLf,
      longClean + "dn: o=A\nx: late\rcarriage return\n",
      longClean + std::string("dn: o=A\nx: late\0NUL\n", 21),
      longCrLf + "dn: o=A\r\nx: 1\r",
  };
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(::testing::PrintToString(text.substr(0, 80)));
    ASSERT_EQ(ReadEachAlone(text), ReadInOnePass(text));
  }
  constexpr char kByteList[] = "\n\n\n\r #:x:\0-a";
  const std::string kBytes(kByteList, sizeof kByteList - 1);
  std::mt19937 random(20261224);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int k = static_cast<int>(random() % 40); k > 0; --k) {
      text += random() % 3 == 0 ? std::string(1, kBytes[random() % kBytes.size()]) : "cn: v";
    }
    SCOPED_TRACE(::testing::PrintToString(text));
    ASSERT_EQ(ReadEachAlone(text), ReadInOnePass(text));
  }
}

TEST(LdifReader, FindsRecordsLinesAndValues) {
  const std::string text =
      "version: 1\n"
      "\n"
      "# only a comment\n"
      "#  and its continuation\n"
      " still the comment\n"
      "\n"
      "dn: o=Acme\r\n"
      "description: fol\r\n"
      " ded\r\n"
      "#inside\n"
      "cn:: Qm9i\n"
      "cn;lang-en:   spaced\n"
      "1.2.3: oid\n"
      "empty:\n"
      "none::\n"
      "blank::  \n"
      "-\n"
      "\n\n\n"
      "dn: o=Last";
  const std::vector<std::string> expected = {
      "record 1",
      "1 version=1",
      "record 7",
      "7 dn=o=Acme",
      "8 description=folded (decoded)",
      "11 cn=Bob (base64) (decoded)",
      "12 cn;lang-en=spaced",
      "13 1.2.3=oid",
      "14 empty=",
      "15 none= (base64) (decoded)",
      "16 blank= (base64) (decoded)",
      "17 -",
      "record 21",
      "21 dn=o=Last",
  };
  EXPECT_EQ(expected, ReadAll(text));
}

TEST(LdifReader, FaultsNameTheLine) {
  struct Case {
    std::string text;
    const char* fault;
  };
  const Case kCases[] = {
      {"dn: o=A\nno colon here\n", "fault 2 line is not \"attribute: value\""},
      {"dn: o=A\nx:< file:///etc/passwd\n",
       "fault 2 value given as a URL (\":<\") is not accepted"},
      {"dn: o=A\nx:\n < file:///etc/passwd\n",
       "fault 2 value given as a URL (\":<\") is not accepted"},
      {"dn: o=A\nx:: Qm9=i\n", "fault 2 bad base64 value"},
      {"dn: o=A\nx:: Qm9\n", "fault 2 bad base64 value"},
      {"dn: o=A\n-x: 1\n", "fault 2 bad attribute name"},
      {"dn: o=A\n1..2: 1\n", "fault 2 bad attribute name"},
      {"dn: o=A\nx;: 1\n", "fault 2 bad attribute name"},
      {std::string("dn: o=A\nx: a\0b\n", 15), "fault 2 NUL byte in a line"},
      {" x: 1\n", "fault 1 continuation line with no line before it"},
      {"dn: o=Ac\rme\n", "fault 1 carriage return inside a line"},
      {"dn: o=A\nx: fol\n de\rd\r\n", "fault 2 carriage return inside a line"},
      {"dn: o=A\nx: 1\r", "fault 2 carriage return inside a line"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::vector<std::string> lines = ReadAll(c.text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(c.fault, lines.back());
  }
}

TEST(LdifReader, AttributeDescriptions) {
  struct Case {
    const char* type;
    bool valid;
  };
  const Case kCases[] = {{"cn", true},        {"objectClass", true}, {"x-1", true},
                         {"cn;binary", true}, {"2.5.4.3", true},     {"", false},
                         {"1cn", false},      {"cn;", false},        {"full name", false},
                         {"cn:x", false},     {"2.5.", false},       {"-x", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(c.valid, IsAttributeDescription(c.type));
  }
}

// A line read straight from the text must give what the parser's path gives for the same line
// folded after its first colon: the same type, value, base64 flag or fault.
TEST(LdifReader, PlainLinesReadAsTheirFoldedForm) {
  constexpr char kByteList[] = "aZ9-;:<# \t\v\r=\0\xC3\xA9Q/+x";
  const std::string kBytes(kByteList, sizeof kByteList - 1);
  std::mt19937 random(20261223);
  for (int round = 0; round < 100000; ++round) {
    // Names of sixteen bytes and more are looked at sixteen at a time.
    constexpr const char* kNames[] = {"cn", "x;a-1", "telephoneNumber-9", "x;lang-en;ab-Cd9zZ0"};
    std::string line = kNames[random() % 4];
    if (random() % 3 != 0) line += random() % 2 == 0 ? ": " : ":";
    for (int k = static_cast<int>(random() % 8); k > 0; --k) {
      line += kBytes[random() % kBytes.size()];
    }
    if (random() % 4 == 0) line[random() % line.size()] = kBytes[random() % kBytes.size()];
    SCOPED_TRACE(::testing::PrintToString(line));
    std::vector<std::string> plain = ReadAll("dn: o=A\n" + line + "\n");
    const std::size_t cut = std::min(line.find(':'), line.size() - 1) + 1;
    std::vector<std::string> folded =
        ReadAll("dn: o=A\n" + line.substr(0, cut) + "\n " + line.substr(cut) + "\n");
    // Only the folded line is decoded rather than verbatim, unless it is a comment.
    for (std::string& read : folded) {
      const std::size_t mark = read.rfind(" (decoded)");
      if (mark != std::string::npos && mark + 10 == read.size()) read.erase(mark);
    }
    for (std::string& read : plain) {
      const std::size_t mark = read.rfind(" (decoded)");
      if (mark != std::string::npos && mark + 10 == read.size()) read.erase(mark);
    }
    ASSERT_EQ(folded, plain);
  }
}

}  // namespace
}  // namespace larkspur
