/*
 * Drives the program with arguments left out or wrong and with scripted answers on standard input,
 * and checks what it prints and its exit code. What the arguments do not give is asked for in a
 * fixed order: object, trustee, attribute, rights. The tests cover runs abandoned at a prompt,
 * runs answered to the end, and names or rights that are refused. Run() also demands that the tree
 * stays as it was, so the test whose runs grant something starts the program directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "e2e/run_e2e_fixture.h"

namespace larkspur::testing {
namespace {

using RunPrompts = RunE2E;

// Matches the program's own form: lower case, no leading zeros.
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

TEST_F(RunPrompts, EscEmptyAnswerOrEndOfInputEndQuietly) {
  struct Case {
    std::vector<std::string> args;
    const char* input;
    const char* shown;  // after the banner
  };
  // A blank value counts as not given, so its prompt appears. -Z asks for no trustee, -o asks for
  // no attribute even beside -a, and [Entry_Rights] as the attribute leads to the object rights.
  // ESC drops what was typed before it: crw is echoed but not judged.
  const Case kCases[] = {
      {{}, "", "\nObjectName: \n"},
      {{}, "\x1b", "\nObjectName: \n"},
      {{}, "\n", "\nObjectName: \n"},
      {{}, "   \n", "\nObjectName:    \n"},
      {{}, "Bob\n\x1b", "\nObjectName: Bob\nTrustee:    \n"},
      {{}, "Bob\nAdmin\n\n", "\nObjectName: Bob\nTrustee:    Admin\nAttribute:  \n"},
      {{"-n", "Bob"}, "\n", "\nTrustee:    \n"},
      {{"-n", "Bob"}, "Admin\n\x1b", "\nTrustee:    Admin\nAttribute:  \n"},
      {{"-n", "Bob", "-t", "Admin"}, "", "\nAttribute:  \n"},
      {{"-t", "Admin"}, "Bob\n\n", "\nObjectName: Bob\nAttribute:  \n"},
      {{"-n", "Bob", "-Z"}, "\n", "\nAttribute:  \n"},
      {{"-n", "Bob", "-t", "Admin", "-a", "Title"}, "",
       "\nPossible ATTRIBUTE rights are: [CRWAS]\nRights    : \n"},
      {{"-n", "Bob", "-t", "Admin", "-o"}, "bad\x1b",
       "\nPossible OBJECT rights are: [BADRS]\nRights    : bad\n"},
      {{"-n", "Bob", "-t", "Admin", "-o", "-a", "Title", "-r", " "}, "",
       "\nPossible OBJECT rights are: [BADRS]\nRights    : \n"},
      {{"-n", "Bob", "-t", "Admin", "-a", "[Entry_Rights]"}, "crw\x1b",
       "\nPossible OBJECT rights are: [BADRS]\nRights    : crw\n"},
      {{"-n", "Bob", "-t", "Admin", "-a", " "}, "\x1b", "\nAttribute:  \n"},
      {{"-n", "Bob", "-t", "  "}, "\x1b", "\nTrustee:    \n"},
      {{"-n", "C=U*"}, "\x1b", "\nTrustee:    \n"},
  };
  for (const Case& c : kCases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line + "/ " + c.input);
    const RunResult result = Run(c.args, c.input);
    EXPECT_EQ(0, result.exitCode);
    // Compared whole, so a further prompt or message would fail.
    EXPECT_EQ(std::string(kBanner) + c.shown, result.out);
    EXPECT_EQ("", result.err);
  }
}

TEST_F(RunPrompts, AnsweredPromptsLeadToTheWork) {
  // Admin. with its closing dot is looked up one level above the context Sales.Acme, which is
  // where Admin stands.
  const std::string asked =
      std::string(kBanner) +
      "\nObjectName: Carol\nTrustee:    Admin.\nAttribute:  Title\n"
      "\nPossible ATTRIBUTE rights are: [CRWAS]\n";
  struct Case {
    const char* input;
    const char* echo;  // of the rights prompt
    const char* added;  // to Carol's entry
  };
  // Rights may be typed in lower case and out of order: r is 2, and wr is 4 + 2 = 6.
  const Case kCases[] = {
      {"Carol\nAdmin.\nTitle\nr\n", "Rights    : r\n", "ACL: 2#subtree#cn=Admin,o=Acme#Title\n"},
      // An empty rights list is the mask 0, and the run goes on with it.
      {"Carol\nAdmin.\nTitle\n\n", "Rights    : \n", "ACL: 0#subtree#cn=Admin,o=Acme#Title\n"},
      {"  Carol \n Admin.\nTitle\n  wr \n", "Rights    :   wr \n",
       "ACL: 6#subtree#cn=Admin,o=Acme#Title\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    // The case before has granted something, so the tree is written anew.
    dir.Write("tree.ldif", kRunTree);
    const RunResult result = RunLarkspur({}, c.input, dir.path(),
                                         {{"LARKSPUR_DIRECTORY", dir.File("tree.ldif")},
                                          {"LARKSPUR_CONTEXT", "Sales.Acme"}});
    EXPECT_EQ(0, result.exitCode);
    // The third case echoes its blanks as typed, which the common text does not have, so its
    // result is checked in the tree alone.
    if (c.input[0] != ' ') {
      EXPECT_EQ(0u, result.out.find(asked + c.echo)) << result.out;
    }
    const std::string tree = dir.Read("tree.ldif");
    // Standing right after Carol's surname, the new value is shown to belong to her entry.
    EXPECT_NE(std::string::npos, tree.find(std::string("cn: Carol\nsn: Jones\n") + c.added))
        << tree;
  }
}

TEST_F(RunPrompts, ForbiddenTargetsEndTheRun) {
  const char* kPublic = "\n\n[Public] is not a real NDS object that you can access.\n";
  const char* kCountries =
      "\n\nCan not use C=*. Must use C=x* or C=*x,\nwhere x is a letter between A-Z.\n";
  struct Case {
    std::vector<std::string> args;
    const char* input;
    const char* shown;
  };
  // Neither the case of the letters nor blanks around the name make a difference. C=U*, used
  // further up, is accepted because a letter limits it.
  const Case kCases[] = {
      {{"-n", "[Public]"}, "", kPublic},
      {{"-n", "  [pUBLIC] "}, "", kPublic},
      {{}, "[public]\n", "\nObjectName: [public]\n"},
      {{"-n", "C=*"}, "", kCountries},
      {{"-n", "c=*"}, "", kCountries},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    const RunResult result = Run(c.args, c.input);
    EXPECT_EQ(1, result.exitCode);
    std::string expected = std::string(kBanner) + c.shown;
    // At the prompt the refusal follows the echoed answer.
    if (c.args.empty()) expected += kPublic;
    EXPECT_EQ(expected, result.out);
  }
}

TEST_F(RunPrompts, RefusedNamesAndRightsEndWithTheirMessage) {
  struct Case {
    std::vector<std::string> args;
    const char* message;  // after the banner
  };
  // The first letter that does not fit is the one named: bad gives B, and RW under -o gives W
  // because R is an object right too. No Admin exists in Sales, yet the rights are what is
  // refused, so they are judged before a missing trustee is noticed.
  const Case kCases[] = {
      {{"-n", "B?b"}, "\nThe '?' is not a valid wildcard character in NDS.\n"},
      {{"-n", "=Bob"}, "Syntax error in name [=Bob]\n"},
      {{"-n", "Bob", "-t", "Ad*"}, "\nUse of wildcard is not allowed for this entry.\n"},
      {{"-n", "Bob", "-t", "Ad?"}, "\nThe '?' is not a valid wildcard character in NDS.\n"},
      {{"-n", "Bob", "-t", "Admin", "-a", "Full*"},
       "\nUse of wildcard is not allowed for this entry.\n"},
      {{"-n", "Bob", "-t", "Admin", "-a", "Title", "-r", "X"},
       "Invalid ATTRIBUTE rights specified: [X]\n"},
      {{"-n", "Bob", "-t", "Admin", "-a", "Title", "-r", "bad"},
       "Invalid ATTRIBUTE rights specified: [B]\n"},
      {{"-n", "Bob", "-t", "Admin", "-o", "-r", "RW"}, "Invalid OBJECT rights specified: [W]\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    const RunResult result = Run(c.args);
    EXPECT_EQ(1, result.exitCode);
    EXPECT_EQ(std::string(kBanner) + c.message, result.out);
  }
}

TEST_F(RunPrompts, DebugShowsTheNamesAsCanonicalised) {
  // The attribute is asked for before the rights x are judged, since it decides which letters are
  // allowed.
  const RunResult result = Run({"-d", "-n", "Bob", "-t", "Admin.", "-r", "x"}, "Title\n");
  EXPECT_EQ(1, result.exitCode);
  EXPECT_EQ(std::string(kBanner) +
                "ccode = <0x0> (0)\n"
                "objectName=<Bob>\n"
                "ObjectCanonName=<CN=Bob.OU=Sales.O=Acme>\n"
                "ccode = <0x0> (0)\n"
                "TrusteeName=<Admin.>\n"
                "TrusteeCanonName=<CN=Admin.O=Acme>\n"
                "\nAttribute:  Title\n"
                "Invalid ATTRIBUTE rights specified: [X]\n",
            result.out);
}

TEST_F(RunPrompts, DebugShowsTheCodeOfANameThatFails) {
  // Four dots climb further than the two levels of the context, so no full name can be formed.
  const RunResult result = Run({"-d", "-n", "Bob...."});
  EXPECT_EQ(1, result.exitCode);
  ASSERT_EQ(0u, result.out.find(kBanner));
  const std::string tail = result.out.substr(std::string(kBanner).size());
  unsigned hex = 0;
  int decimal = 0;
  ASSERT_EQ(2, std::sscanf(tail.c_str(), "ccode = <0x%x> (%d)", &hex, &decimal)) << tail;
  EXPECT_LT(decimal, 0);
  // The hex form is the low 16 bits of the negative code, as -1 would give ffff.
  EXPECT_EQ(static_cast<std::uint16_t>(decimal), hex);
  // Rebuilt from the numbers just read, so the test fixes the form of the code and not its value.
  const std::string lead = "ccode = <0x" + Hex(hex) + "> (" + std::to_string(decimal) +
                           ")\nobjectName=<Bob....>\nObjectCanonName=<";
  ASSERT_EQ(0u, tail.find(lead)) << tail;
  // What stands as the canonical name after a failure is left open; the search skips to its end.
  const std::size_t canonEnd = tail.find(">\n", lead.size());
  ASSERT_NE(std::string::npos, canonEnd) << tail;
  EXPECT_EQ("Error in naming. Error code: 0x" + Hex(hex) + " (" + std::to_string(decimal) + ")\n",
            tail.substr(canonEnd + 2))
      << tail;
}

TEST_F(RunPrompts, ViewCanonicalisesItsPlaceholderTrusteeQuietly) {
  const RunResult result = Run({"-d", "-v", "-n", "Bob", "-t", "B?b", "-a", "*"}, "");
  // -v puts "R" in place of the trustee and the attribute, so neither refusal comes; the run
  // reaches the engine.
  EXPECT_EQ(std::string::npos, result.out.find("TrusteeName="));
  EXPECT_EQ(std::string::npos, result.out.find("wildcard"));
  // R as an attribute right is the mask 2.
  EXPECT_NE(std::string::npos, result.out.find("RightsList = <R>, ACLRights = <2>\n"));
}

}  // namespace
}  // namespace larkspur::testing
