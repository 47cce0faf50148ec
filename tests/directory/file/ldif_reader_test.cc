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
  LdifReader reader(text);
  LdifRecordSpan span;
  while (reader.NextRecord(&span)) {
    lines.push_back("record " + std::to_string(span.firstLine));
    LdifRecordReader record(text, span);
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
  }
  return lines;
}

// Returns "line type=value verbatim-offset" for an attribute line, or the fault.
std::string Described(LdifStep step, const LdifAttribute& attr, unsigned long line,
                      const std::string& fault) {
  if (step == LdifStep::Fault) return "fault " + std::to_string(line) + " " + fault;
  return std::to_string(attr.line) + (attr.separator ? " -" : " ") + std::string(attr.type) + "=" +
         std::string(attr.value) +
         (attr.verbatim ? " @" + std::to_string(attr.valueOffset) : " (decoded)") + " [" +
         std::to_string(attr.rawBegin) + "," + std::to_string(attr.rawEnd) + ")";
}

// Describes the lines of the record reader is at, up to its end or its first fault; step is
// left at the last step read.
std::vector<std::string> RecordLines(LdifRecordReader* record, LdifStep* step) {
  LdifAttribute attr;
  std::string fault;
  unsigned long line = 0;
  std::vector<std::string> read;
  while ((*step = record->Next(&attr, &fault, &line)) != LdifStep::End) {
    read.push_back(Described(*step, attr, line, fault));
    if (*step == LdifStep::Fault) break;
  }
  return read;
}

// Reads text record by record, each found first, up to the first fault; a record shows as its
// bytes' place.
std::vector<std::string> ReadFoundRecords(std::string_view text) {
  std::vector<std::string> lines;
  LdifReader reader(text);
  for (LdifRecordSpan span; reader.NextRecord(&span);) {
    LdifRecordReader record(text, span);
    LdifStep step;
    const std::vector<std::string> read = RecordLines(&record, &step);
    if (read.empty()) continue;  // only comments
    lines.push_back("record [" + std::to_string(span.begin) + "," + std::to_string(span.end) + ")");
    lines.insert(lines.end(), read.begin(), read.end());
    if (step == LdifStep::Fault) break;
  }
  return lines;
}

// As ReadFoundRecords, reading the text in one pass.
std::vector<std::string> ReadInOnePass(std::string_view text) {
  std::vector<std::string> lines;
  LdifRecordReader record(text);
  while (record.NextRecord()) {
    LdifStep step;
    const std::vector<std::string> read = RecordLines(&record, &step);
    if (step == LdifStep::Fault) {
      lines.push_back("record [" + std::to_string(record.RecordBegin()) + ",?)");
      lines.insert(lines.end(), read.begin(), read.end());
      break;
    }
    if (read.empty()) continue;
    lines.push_back("record [" + std::to_string(record.RecordBegin()) + "," +
                    std::to_string(record.Offset()) + ")");
    lines.insert(lines.end(), read.begin(), read.end());
  }
  return lines;
}

// Where a fault cuts a record short, only its start is compared.
std::vector<std::string> WithoutFaultyEnd(std::vector<std::string> lines) {
  if (lines.empty() || lines.back().rfind("fault ", 0) != 0) return lines;
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (lines[i].rfind("record [", 0) == 0) {
      lines[i] = lines[i].substr(0, lines[i].find(',')) + ",?)";
      break;
    }
  }
  return lines;
}

// Reading in one pass must give every record, line, value, place and fault that finding each
// record first gives, whatever bytes the text holds and however long it is.
TEST(LdifReader, OnePassReadsWhatFoundRecordsGive) {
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
    ASSERT_EQ(WithoutFaultyEnd(ReadFoundRecords(text)), ReadInOnePass(text));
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
    ASSERT_EQ(WithoutFaultyEnd(ReadFoundRecords(text)), ReadInOnePass(text));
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
