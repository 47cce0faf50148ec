// Paging of the engine's output: the page prompt once a page of 23 rows is full or before a
// message that would go past it, continuous scrolling, and ESC during the walk and during the
// closing notes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/engine_fixture.h"

namespace larkspur::testing {
namespace {

const std::string kPrompt = "\nPress any key to continue (C for Continuous, ESC to end) ... \r" +
                            std::string(61, ' ') + "\n";
const std::string kNotes =
    "\n\nNote that all NDS object names are relative\nto the context of the named NDS object.\n";

std::string UserName(int i) { return "U" + std::to_string(100 + i); }

// The lines of text in order, so that values compare whatever order a directory keeps them in.
std::string SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& line : lines) sorted += line + "\n";
  return sorted;
}

// Wide's ACL gives each of rows users read rights to Full Name.
std::string ListingTree(int rows) {
  std::string ldif = Entry("o=Acme", "organization");
  std::vector<std::string> acl;
  for (int i = 0; i < rows; ++i) {
    ldif += Entry("cn=" + UserName(i) + ",o=Acme", "inetOrgPerson");
    acl.push_back("2#entry#cn=" + UserName(i) + ",o=Acme#Full Name");
  }
  return ldif + Entry("cn=Wide,o=Acme", "inetOrgPerson", acl);
}

// Rows first to last - 1 of the listing.
std::string Rows(int first, int last) {
  std::string rows;
  for (int i = first; i < last; ++i) {
    rows += "Full Name                            [ R   ]  " + UserName(i) + "\n";
  }
  return rows;
}

// The screen up to the first row: banner, context line and Wide's header.
const std::string kTop =
    kBanner + RightAligned("Search context = <Acme>", 70) + " only" + ViewHeader("User: Wide.Acme");

// Banner 4 lines and header 6: the 13th row passes 22 lines, then every 23rd.
TEST(EnginePaging, PromptsAfter22LinesAndGoesOnAtAnyKey) {
  EngineTree tree(ListingTree(40));
  const RunResult run = tree.Run({"-v", "-n", "Wide.Acme"}, "xy");
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ(kTop + Rows(0, 13) + kPrompt + Rows(13, 36) + kPrompt + Rows(36, 40) +
                "\n\nTotalObjectCount = 1\n" + kNotes,
            run.out);
}

TEST(EnginePaging, CSwitchesToContinuousScrolling) {
  EngineTree tree(ListingTree(40));
  const RunResult run = tree.Run({"-v", "-n", "Wide.Acme"}, "c");
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ(kTop + Rows(0, 13) + kPrompt + Rows(13, 40) + "\n\nTotalObjectCount = 1\n" + kNotes,
            run.out);
}

TEST(EnginePaging, NoPromptWithContinuousScrollOrDiagnostics) {
  EngineTree tree(ListingTree(40));
  for (const char* option : {"-c", "-d"}) {
    SCOPED_TRACE(option);
    const RunResult run = tree.Run({"-v", option, "-n", "Wide.Acme"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(std::string::npos, run.out.find("Press any key"));
    EXPECT_NE(std::string::npos, run.out.find(Rows(39, 40)));
    EXPECT_NE(std::string::npos, run.out.find("TotalObjectCount = 1\n"));
  }
}

TEST(EnginePaging, EscDuringTheWalkStopsAtOnceAndMarksTheReport) {
  EngineTree tree(ListingTree(40));
  const RunResult run = tree.Run({"-v", "-f", "-n", "Wide.Acme"}, "\x1b");
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ(kTop + Rows(0, 13) + kPrompt, run.out);
  const std::string report = tree.Report();
  const std::string end =
      Rows(12, 13) + "\nProgram execution interrupted. This report is incomplete.\n";
  ASSERT_GE(report.size(), end.size());
  EXPECT_EQ(end, report.substr(report.size() - end.size()));
}

TEST(EnginePaging, EscDuringAGrantLeavesEveryShownGrantMade) {
  std::string ldif = Entry("o=Acme", "organization") + Entry("cn=Bob,o=Acme", "inetOrgPerson");
  for (int i = 0; i < 30; ++i) ldif += Entry("cn=" + UserName(i) + ",o=Acme", "inetOrgPerson");
  EngineTree tree(ldif);
  const RunResult run =
      tree.Run({"-f", "-n", "U*.Acme", "-t", "Bob.Acme", "-a", "Full_Name", "-r", "R"}, "\x1b");
  EXPECT_EQ(0, run.exitCode) << run.err;
  // Banner and context line take 6 lines, so the 17th grant brings the prompt.
  EXPECT_EQ(17u, CountOf(run.out, "successfully granted"));
  EXPECT_EQ(std::string::npos, run.out.find("TotalObjectCount"));
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(i < 17 ? "2 cn=Bob.o=Acme Full Name\n" : "",
              tree.Acl("CN=" + UserName(i) + ".O=Acme"));
  }
  const std::string report = tree.Report();
  EXPECT_NE(std::string::npos,
            report.find("[R] rights to [Full Name] of [U116] successfully granted to [.Bob.Acme].\n"
                        "\nProgram execution interrupted. This report is incomplete.\n"));
}

// Changes of many objects at the second page prompt, answered with ESC: every change whose line
// was shown is made, and no object after it is touched, also where an object's lines are
// several rows (a removal's blank line and one line per value, a replacement's two lines) and
// the prompt comes between the lines of one object.
TEST(EnginePaging, EscAtTheSecondPromptLeavesEveryLaterObjectUntouched) {
  std::string ldif = Entry("o=Acme", "organization") + Entry("cn=Bob,o=Acme", "inetOrgPerson") +
                     Entry("cn=Ann,o=Acme", "inetOrgPerson");
  constexpr int kObjects = 40;
  for (int i = 0; i < kObjects; ++i) {
    ldif += Entry("cn=" + UserName(i) + ",o=Acme", "inetOrgPerson",
                  {"2#entry#cn=Bob,o=Acme#Full Name", "2#entry#cn=Ann,o=Acme#Full Name"});
  }
  const std::string bobRead = "2 cn=Bob.o=Acme Full Name\n";
  const std::string annRead = "2 cn=Ann.o=Acme Full Name\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string doneLine;  // the line of one object's change, with %s for the object
    std::string before;    // an object's ACL before its change
    std::string after;     // and after it
    std::string partial;   // the ACL of an object the prompt came in the middle of the lines of
  };
  const Case kCases[] = {
      {"removal of every trustee",
       {"-Z", "-f", "-n", "U*.Acme", "-a", "Full_Name"},
       "Removed [Ann] as trustee of [Full Name] from [%s]\n",
       bobRead + annRead,
       "",
       annRead},
      {"replacement",
       {"-x", "-f", "-n", "U*.Acme", "-t", "Bob.Acme", "-a", "Full_Name", "-r", "RW"},
       "[RW] rights to [Full Name] of [%s] successfully granted to [.Bob.Acme].\n",
       bobRead + annRead,
       annRead + "6 cn=Bob.o=Acme Full Name\n",
       annRead + "6 cn=Bob.o=Acme Full Name\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EngineTree tree(ldif);
    const RunResult run = tree.Run(c.args, "\n\x1b");
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(2u, CountOf(run.out, "Press any key"));
    EXPECT_EQ(std::string::npos, run.out.find("TotalObjectCount"));
    int done = 0;
    for (int i = 0; i < kObjects; ++i) {
      SCOPED_TRACE(i);
      const std::string name = UserName(i);
      const std::size_t at = c.doneLine.find("%s");
      const std::string line = c.doneLine.substr(0, at) + name + c.doneLine.substr(at + 2);
      const bool shown = run.out.find(line) != std::string::npos;
      if (shown) ++done;
      const std::string acl = SortedLines(tree.Acl("CN=" + name + ".O=Acme"));
      if (shown) {
        EXPECT_EQ(SortedLines(c.after), acl);
      } else if (acl != SortedLines(c.before)) {
        // Only the object whose lines the prompt cut short may be changed without its line (a
        // removal's first value removed and the second not, a replacement made before its old
        // rights line): nothing after it.
        EXPECT_EQ(done, i) << "an object after the stop was changed";
        EXPECT_EQ(SortedLines(c.partial), acl);
      }
    }
    EXPECT_GT(done, 10);
    EXPECT_LT(done, kObjects - 10);
    EXPECT_NE(std::string::npos,
              tree.Report().find("\nProgram execution interrupted. This report is incomplete.\n"));
  }
}

// Eight rows leave the total line at 21 lines, so the first closing note brings the prompt.
TEST(EnginePaging, EscDuringTheClosingNotesEndsWithCodeOne) {
  EngineTree tree(ListingTree(8));
  const RunResult run = tree.Run({"-v", "-f", "-n", "Wide.Acme"}, "\x1b");
  EXPECT_EQ(1, run.exitCode) << run.err;
  // The note's three rows would take the page past its 23 rows: the prompt comes before it,
  // and after ESC the note is still shown, as the report has it.
  EXPECT_EQ(kTop + Rows(0, 8) + "\n\nTotalObjectCount = 1\n" + kPrompt +
                "\n\nNote that all NDS object names are relative\n",
            run.out);
  const std::string report = tree.Report();
  const std::string end =
      "\n\nTotalObjectCount = 1\n\n\nNote that all NDS object names are relative\n";
  ASSERT_GE(report.size(), end.size());
  EXPECT_EQ(end, report.substr(report.size() - end.size()));
}

// A refusal that the walk reports as normal output leaves its code behind as the last directory
// status; an ESC at the page prompt that follows it ends the run at once with code 1, so the
// report gets no end line and no interruption note.
TEST(EnginePaging, EscAfterAReportedRefusalEndsWithCodeOne) {
  struct Case {
    const char* what;
    std::string ldif;
    std::vector<std::string> args;
    std::string beforePrompt;
    std::string afterPrompt;  // a message that would have pushed unseen rows off waits for it
  };
  std::string refusals = Entry("o=Acme", "organization") + Entry("cn=Bob,o=Acme", "inetOrgPerson");
  for (int i = 0; i < 8; ++i) {
    refusals += Entry("cn=" + UserName(i) + ",o=Acme", "inetOrgPerson",
                      {"2#entry#cn=Bob,o=Acme#Full Name"});
  }
  const Case kCases[] = {
      // Wide's 5 rows leave 16 lines; Wbare's header and rule bring 22, its no-rights line 24.
      {"object without an ACL",
       ListingTree(5) + Entry("cn=Wbare,o=Acme", "inetOrgPerson"),
       {"-v", "-f", "-n", "W*.Acme"},
       ViewHeader("User: Wbare.Acme") + "          --- No Rights Assigned ---\n\n",
       ""},
      // Six rows before the walk and three per object: the sixth object's second line, whose
      // two rows would take the page past its 23, comes after the prompt.
      {"rights already assigned",
       refusals,
       {"-f", "-n", "U*.Acme", "-t", "Bob.Acme", "-a", "Full_Name", "-r", "R"},
       "[U105] has already been assigned [R] rights\n",
       "Rights to [Full Name] of [U105] .... Not changed.\n\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EngineTree tree(c.ldif);
    const RunResult run = tree.Run(c.args, "\x1b");
    EXPECT_EQ(1, run.exitCode) << run.err;
    const std::string end = c.beforePrompt + kPrompt + c.afterPrompt;
    ASSERT_GE(run.out.size(), end.size());
    EXPECT_EQ(end, run.out.substr(run.out.size() - end.size()));
    const std::string report = tree.Report();
    const std::string reportEnd = c.beforePrompt + c.afterPrompt;
    ASSERT_GE(report.size(), reportEnd.size());
    EXPECT_EQ(reportEnd, report.substr(report.size() - reportEnd.size()));
  }
}

// The end of an object's read releases its buffers, and those directory calls succeed: an ESC
// at a line that follows them is an ordinary interruption, even when the read found no ACL.
TEST(EnginePaging, EscAfterTheReadOfAnObjectWithoutAclIsAnInterruption) {
  struct Case {
    const char* what;
    std::string ldif;
    std::vector<std::string> args;
    std::string beforePrompt;
  };
  const std::string acme =
      Entry("o=Acme", "organization") + Entry("cn=Bob,o=Acme", "inetOrgPerson");
  std::string removals =
      acme + Entry("cn=A0,o=Acme", "inetOrgPerson",
                   {"1#entry#[Public]#Full Name", "2#entry#cn=Bob,o=Acme#Full Name"});
  std::string bare = acme;
  for (int i = 1; i <= 9; ++i) {
    if (i <= 7) removals += Entry("cn=A" + std::to_string(i) + ",o=Acme", "inetOrgPerson");
    bare += Entry("cn=A" + std::to_string(i) + ",o=Acme", "inetOrgPerson");
  }
  std::string entryRights = acme;
  std::vector<std::string> wide;
  for (int i = 0; i < 4; ++i) {
    entryRights += Entry("cn=" + UserName(i) + ",o=Acme", "inetOrgPerson");
    wide.push_back("1#entry#cn=" + UserName(i) + ",o=Acme#[Entry Rights]");
  }
  entryRights +=
      Entry("cn=Wide,o=Acme", "inetOrgPerson", wide) + Entry("cn=Wbare,o=Acme", "inetOrgPerson");
  const Case kCases[] = {
      // Six lines before the walk, three for A0's removals, two for each of A1 to A7.
      {"-Z: the no-trustee line",
       removals,
       {"-Z", "-f", "-n", "A*.Acme", "-a", "Full_Name"},
       "\nNo trustee assigned to [Full Name] of [A7].\n"},
      // Two lines for each of A1 to A8, then A9's blank line.
      {"-Z: the next object's blank line",
       bare,
       {"-Z", "-f", "-n", "A*.Acme", "-a", "Full_Name"},
       "No trustee assigned to [Full Name] of [A8].\n\n"},
      // Wide's header and 4 rows leave 14 lines; Wbare brings 22, its end line 23.
      {"-v -o: the end-of-object line",
       entryRights,
       {"-v", "-o", "-f", "-n", "W*.Acme"},
       "          --- No Object Rights Assigned ---\n\n"
       "          --- No Object Rights Assigned ---\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EngineTree tree(c.ldif);
    const RunResult run = tree.Run(c.args, "\x1b");
    EXPECT_EQ(0, run.exitCode) << run.err;
    const std::string end = c.beforePrompt + kPrompt;
    ASSERT_GE(run.out.size(), end.size());
    EXPECT_EQ(end, run.out.substr(run.out.size() - end.size())) << run.out;
    const std::string reportEnd =
        c.beforePrompt + "\nProgram execution interrupted. This report is incomplete.\n";
    const std::string report = tree.Report();
    ASSERT_GE(report.size(), reportEnd.size());
    EXPECT_EQ(reportEnd, report.substr(report.size() - reportEnd.size()));
  }
}

// The rows the cursor moves down while text is written from the start of a row on the screen of
// 80 columns: line feeds, and wraps past the last column (at once, as the screen writer wraps).
int RowsMoved(const std::string& text) {
  int rows = 0;
  int column = 0;
  for (const char c : text) {
    if (c == '\n') {
      column = 0;
      ++rows;
    } else if (c == '\r') {
      column = 0;
    } else if (++column == 80) {
      column = 0;
      ++rows;
    }
  }
  return rows;
}

// Trees where rows scrolled off the screen before anyone saw them: one user with many rights
// rows, the others with one. In the stream display every page between two prompts keeps to the
// 23 rows that stay on the screen above the prompt, and every rights row is on one of them.
TEST(EnginePaging, EveryPageFitsTheScreenAndEveryRightsRowIsOnOne) {
  for (int rights = 5; rights <= 30; ++rights) {
    SCOPED_TRACE(rights);
    std::string ldif = Entry("o=Acme", "organization");
    std::vector<std::string> many;
    for (int i = 0; i < 6; ++i) {
      ldif += Entry("cn=" + UserName(i) + ",o=Acme", "inetOrgPerson",
                    {"2#entry#cn=" + UserName((i + 1) % 6) + ",o=Acme#Full Name"});
    }
    for (int i = 0; i < rights; ++i) {
      many.push_back(std::to_string(1 + i % 7) + "#entry#cn=" + UserName(i % 6) + ",o=Acme#" +
                     (i < 6 ? "Full Name" : "Attribute " + std::to_string(i)));
    }
    ldif += Entry("cn=Many,o=Acme", "inetOrgPerson", many);
    EngineTree tree(ldif);
    const RunResult run = tree.Run({"-v", "-s", "-n", "*.Acme"}, std::string(40, 'x'));
    EXPECT_EQ(0, run.exitCode) << run.err;
    std::size_t start = 0;
    int pages = 0;
    for (;;) {
      const std::size_t prompt = run.out.find(kPrompt, start);
      const std::string page = run.out.substr(start, prompt - start);
      EXPECT_LE(RowsMoved(page), 23) << "page " << pages << ":\n" << page;
      ++pages;
      if (prompt == std::string::npos) break;
      start = prompt + kPrompt.size();
    }
    EXPECT_GE(pages, 2);
    for (int i = 0; i < rights; ++i) {
      const std::string attribute = i < 6 ? "Full Name" : "Attribute " + std::to_string(i);
      EXPECT_NE(std::string::npos, run.out.find(attribute.substr(0, 35)))
          << attribute << " of Many is missing";
    }
    EXPECT_NE(std::string::npos, run.out.find("TotalObjectCount = 8"));
  }
}

}  // namespace
}  // namespace larkspur::testing
