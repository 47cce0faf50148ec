/*
 * Runs the program with -f or -F and checks the report file LARKSPUR.RPT it leaves in the scratch
 * folder. HeaderLength measures the opening, whose date and time differ from run to run;
 * ExpectReport then checks the settings block after it and the ending, and hands back what the
 * engine wrote in between. Complete reports come first, then interrupted ones, then files that can
 * not be opened or not be written whole. Run() insists on an unchanged kRunTree, so tests that
 * grant or bring their own tree call RunLarkspur.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "e2e/run_e2e_fixture.h"

namespace larkspur::testing {
namespace {

// Returns the length of rows 1 to 3 of a report at the start of text, or npos when they are
// not there; the date and time are those of the run.
std::size_t HeaderLength(const std::string& text) {
  const std::string lead = "Larkspur Version MT-1.10\n\nReport file (LARKSPUR.RPT) generated on ";
  if (text.compare(0, lead.size(), lead) != 0) return std::string::npos;
  // The month is a word, so the names are tried in turn; the blank after it belongs to the match.
  for (const char* month : {"January", "February", "March", "April", "May", "June", "July",
                            "August", "September", "October", "November", "December"}) {
    const std::string start = lead + month + " ";
    if (text.compare(0, start.size(), start) != 0) continue;
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(text.c_str() + start.size(), "%d, %d at %d:%d:%d", &day, &year, &hour, &minute,
                    &second) != 5) {
      return std::string::npos;
    }
    char rest[64];
    // sscanf is lenient about blanks and leading zeros, so the numbers are printed back and the
    // bytes compared. A time of 9:05:03 would be read without complaint but come back as 09:05:03
    // and be refused.
    std::snprintf(rest, sizeof rest, "%d, %04d at %02d:%02d:%02d.\n\n", day, year, hour, minute,
                  second);
    const bool valid = day >= 1 && day <= 31 && hour <= 23 && minute <= 59 && second <= 59;
    if (!valid || text.compare(start.size(), std::strlen(rest), rest) != 0) {
      return std::string::npos;
    }
    return start.size() + std::strlen(rest);
  }
  return std::string::npos;
}

// Ends a report that was finished; an interrupted one closes with a different line.
constexpr const char* kEndLine = "\n            *** End of Report ***\n";

class RunReport : public RunE2E {
 protected:
  // Checks that the report is header + settings block + anything + ending, and returns what
  // the engine wrote in between.
  std::string ExpectReport(const std::string& report, const std::string& settings,
                           const std::string& ending) {
    // EXPECT and not ASSERT, because a fatal assertion can not be used in a function that returns
    // a value. The lines below therefore have to cope with a header that was not found.
    const std::size_t header = HeaderLength(report);
    EXPECT_NE(std::string::npos, header) << report;
    const std::string rest = header == std::string::npos ? "" : report.substr(header);
    EXPECT_EQ(0u, rest.find(settings)) << rest;
    // The size is tested first: it keeps the position from wrapping below zero and the settings
    // from overlapping the ending.
    EXPECT_TRUE(rest.size() >= settings.size() + ending.size() &&
                rest.compare(rest.size() - ending.size(), ending.size(), ending) == 0)
        << rest;
    if (rest.size() < settings.size() + ending.size()) return "";
    return rest.substr(settings.size(), rest.size() - settings.size() - ending.size());
  }

  static bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
};

// The block shows the values after clean-up: blanks and CN= are gone from the name, the underscore
// in Full_Name is a blank, and rc is in capitals.
TEST_F(RunReport, GrantReportShowsTheSettingsAsWorkedOn) {
  const RunResult result =
      RunLarkspur({"-n", " CN=Carol ", "-t", "Admin.", "-a", "Full_Name", "-r", " rc ", "-f"},
                  "", dir.path(),
                  {{"LARKSPUR_DIRECTORY", dir.File("tree.ldif")}, {"LARKSPUR_CONTEXT", "Sales.Acme"}});
  EXPECT_EQ(0, result.exitCode) << result.out;
  const std::string engine = ExpectReport(dir.Read("LARKSPUR.RPT"),
                                          "objectName      = <Carol>\n"
                                          "TrusteeName     = <Admin.>\n"
                                          "AttributeName   = <Full Name>\n"
                                          "RightsList      = <RC>\n\n",
                                          kEndLine);
  EXPECT_FALSE(engine.empty());
  EXPECT_EQ(0u, result.out.find(kBanner));
  EXPECT_TRUE(EndsWith(result.out, "\nReport file (LARKSPUR.RPT) generated.\n")) << result.out;
  // The grant changed Carol's ACL, the only change in the file.
  EXPECT_NE(kRunTree, dir.Read("tree.ldif"));
}

TEST_F(RunReport, ObjectRightsWorkOnEntryRights) {
  // -o overrides -a Title. Bob's one ACL value is for Full Name, so nothing is removed and the
  // check in Run() holds.
  const RunResult result = Run({"-n", "Bob", "-a", "Title", "-o", "-t", "Admin.", "-Z", "-f"});
  EXPECT_EQ(0, result.exitCode) << result.out;
  ExpectReport(dir.Read("LARKSPUR.RPT"),
               "objectName      = <Bob>\n"
               "TrusteeName     = <Admin.>\n"
               "AttributeName   = <[Entry Rights]>\n"
               "Clearing selected trustee assignments.\n",
               kEndLine);
}

TEST_F(RunReport, ViewReportHasOnlyTheObjectAndTheClosingNotes) {
  const RunResult result = Run({"-v", "-n", "Bob", "-f"});
  EXPECT_EQ(0, result.exitCode) << result.out;
  // Shared by both outputs: in the report the end line follows these notes, on the screen the
  // announcement does.
  const std::string notes =
      "\n\nNote that all NDS object names are relative\nto the context of the named NDS object.\n";
  const std::string engine =
      ExpectReport(dir.Read("LARKSPUR.RPT"), "objectName      = <Bob>\n", notes + kEndLine);
  // Admin is the trustee in Bob's one ACL value, so the name shows that the listing itself reached
  // the report.
  EXPECT_NE(std::string::npos, engine.find("Admin")) << engine;
  EXPECT_TRUE(EndsWith(result.out, notes + "\nReport file (LARKSPUR.RPT) generated.\n"))
      << result.out;
}

TEST_F(RunReport, ClearingAllTrusteesNeedsNoTrusteeAndNoRights) {
  // Full.Name is read as Full Name, and the missing trustee appears in the report as *. Carol has
  // no ACL, so the tree stays as it was.
  const RunResult result = Run({"-d", "-Z", "-n", "Carol", "-a", "Full.Name", "-F"});
  EXPECT_EQ(0, result.exitCode) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("objectName=<Carol>\n"));
  // Under -d a trustee or a rights list would leave a trace, as a prompt or as a debug line.
  for (const char* absent : {"Rights    : ", "RightsList = ", "Trustee:", "TrusteeName="}) {
    EXPECT_EQ(std::string::npos, result.out.find(absent)) << absent;
  }
  ExpectReport(dir.Read("LARKSPUR.RPT"),
               "objectName      = <Carol>\n"
               "TrusteeName     = <*>\n"
               "AttributeName   = <Full Name>\n"
               "Clearing all trustee assignments.\n",
               kEndLine);
  // -F says appended even though the folder held no report before.
  EXPECT_TRUE(EndsWith(result.out, "\nReport file (LARKSPUR.RPT) appended to.\n")) << result.out;
}

TEST_F(RunReport, AppendingTwiceLeavesTwoReports) {
  for (int run = 0; run < 2; ++run) {
    const RunResult result = Run({"-v", "-n", "Bob", "-F"});
    EXPECT_EQ(0, result.exitCode) << result.out;
  }
  // Each report is a header, the settings line and the listing, up to its own end line.
  std::string rest = dir.Read("LARKSPUR.RPT");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const std::size_t header = HeaderLength(rest);
    ASSERT_NE(std::string::npos, header) << rest;
    // 24 is the length of the line compared.
    EXPECT_EQ(0u, rest.compare(header, 24, "objectName      = <Bob>\n")) << rest;
    const std::size_t end = rest.find(kEndLine);
    ASSERT_NE(std::string::npos, end) << rest;
    EXPECT_EQ(std::string::npos, rest.substr(header, end - header).find("Larkspur Version"));
    // Cuts off this report with its end line, so the next header has to start at position 0 and
    // nothing may remain after the second.
    rest.erase(0, end + std::strlen(kEndLine));
  }
  EXPECT_EQ("", rest);
}

TEST_F(RunReport, CreatingEmptiesAnEarlierReport) {
  dir.Write("LARKSPUR.RPT", "an earlier run\n");
  const RunResult result = Run({"-v", "-n", "Bob", "-f"});
  EXPECT_EQ(0, result.exitCode);
  EXPECT_EQ(std::string::npos, dir.Read("LARKSPUR.RPT").find("earlier"));
}

TEST_F(RunReport, EscAtAPagePromptOfTheListingMarksTheReportIncomplete) {
  std::string tree = kRunTree;
  // With Bob and Carol these make 14 objects, more than one page holds. The run has neither -c nor
  // input, so the end of input answers the first page prompt as ESC.
  for (int i = 0; i < 12; ++i) {
    tree += "\ndn: cn=User" + std::to_string(i) + ",ou=Sales,o=Acme\nobjectClass: User\ncn: User" +
            std::to_string(i) + "\nsn: S\n";
  }
  dir.Write("tree.ldif", tree);
  const RunResult result = RunLarkspur(
      {"-v", "-n", "*", "-f"}, "", dir.path(),
      {{"LARKSPUR_DIRECTORY", dir.File("tree.ldif")}, {"LARKSPUR_CONTEXT", "Sales.Acme"}});
  // Stopping the listing is a normal end with 0, but the closing notes and the announcement are
  // left out.
  EXPECT_EQ(0, result.exitCode) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("Press any key to continue"));
  EXPECT_EQ(std::string::npos, result.out.find("Note that all"));
  EXPECT_EQ(std::string::npos, result.out.find("Report file (LARKSPUR.RPT)"));
  const std::string engine =
      ExpectReport(dir.Read("LARKSPUR.RPT"), "objectName      = <*>\n",
                   "\nProgram execution interrupted. This report is incomplete.\n");
  EXPECT_EQ(std::string::npos, engine.find("End of Report"));
  // User11 is the last entry of the tree, so its absence shows that the walk stopped early.
  EXPECT_EQ(std::string::npos, engine.find("User11"));
  EXPECT_EQ(tree, dir.Read("tree.ldif"));
}

TEST_F(RunReport, EscAtAPagePromptOfTheClosingNotesEndsWithOne) {
  // The listing of Bob and Carol fills the page just before the notes; the end of input
  // answers the page prompt with ESC.
  const RunResult result = Run({"-v", "-n", "*", "-f"}, "");
  // The test rests on the page break falling between the lines of the notes; a change in the
  // listing's height or the page length would move it.
  ASSERT_NE(std::string::npos, result.out.find("Press any key to continue"));
  // ESC gives 1 here, whereas in the listing above it gives 0.
  EXPECT_EQ(1, result.exitCode);
  EXPECT_EQ(std::string::npos, result.out.find("to the context of the named NDS object."));
  const std::string report = dir.Read("LARKSPUR.RPT");
  // The report stops after the first line of the notes, with neither an end line nor a remark that
  // it is incomplete.
  EXPECT_TRUE(EndsWith(report, "\n\nNote that all NDS object names are relative\n")) << report;
}

// Others may write the folder, so the report is opened only as a regular file there: never
// through a link (to a file elsewhere, or to one that does not exist yet), and never a FIFO.
// Run() checks that the tree is unchanged.
TEST_F(RunReport, ReportThatCanNotBeOpenedEndsBeforeTheDirectoryIsTouched) {
  // A second folder holds the target, so a write through the link would show there.
  ScratchDir elsewhere;
  const std::string report = dir.File("LARKSPUR.RPT");
  const std::string target = elsewhere.File("target.txt");
  struct Case {
    const char* what;
    std::function<int()> plant;
  };
  const Case kCases[] = {
      {"folder", [&] { return mkdir(report.c_str(), 0700); }},
      {"link to a file elsewhere",
       [&] {
         elsewhere.Write("target.txt", "not the report\n");
         return symlink(target.c_str(), report.c_str());
       }},
      {"link to a missing file", [&] { return symlink(target.c_str(), report.c_str()); }},
      {"FIFO", [&] { return mkfifo(report.c_str(), 0600); }},
  };
  for (const Case& c : kCases) {
    for (const char* option : {"-f", "-F"}) {
      SCOPED_TRACE(std::string(c.what) + " " + option);
      // Clears what the last round planted, be it a folder, a link or a FIFO. A link is removed
      // without following it, so the target needs a removal of its own.
      std::filesystem::remove_all(report);
      std::filesystem::remove(target);
      ASSERT_EQ(0, c.plant());
      // A missing target reads as an empty string, which the last check takes to mean that it must
      // still be missing.
      const std::string targetBefore = elsewhere.Read("target.txt");
      // The arguments make a complete grant, so a run that went on would change the tree and fail
      // the check in Run().
      const RunResult result =
          Run({"-n", "Carol", "-t", "Admin.", "-a", "Title", "-r", "R", option});
      EXPECT_EQ(1, result.exitCode);
      EXPECT_EQ(std::string(kBanner) +
                    "\nCan not open report file (LARKSPUR.RPT) for output.\n"
                    "Program execution terminated.\n",
                result.out);
      EXPECT_EQ(targetBefore, elsewhere.Read("target.txt"));
      EXPECT_EQ(!targetBefore.empty(), std::filesystem::exists(target));
    }
  }
}

// A report the disk does not take whole is never announced: its line says it is incomplete
// and the run ends with exit code 1, while what the run did to the directory stays. The run's
// file size limit stands in for the full disk.
TEST_F(RunReport, ReportThatCanNotBeWrittenWholeIsNeverAnnounced) {
  // Twelve more users make the listings long enough to run past the limits in kCases.
  std::string tree = kRunTree;
  for (int i = 0; i < 12; ++i) {
    tree += "\ndn: cn=User" + std::to_string(i) + ",ou=Sales,o=Acme\nobjectClass: User\ncn: User" +
            std::to_string(i) + "\nsn: S\n";
  }
  const std::string earlier(4000, 'e');
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string before;  // the report file before the run
    bool changes;        // the run grants
    bool interrupted;    // the end of input stops the walk at its first page prompt
    long limit;          // the largest file size; the tree and its journal stay below it
  };
  // The limits cut at different points. For the grant, the 4000 bytes already there leave 96 of
  // 4096, less than the header and settings need. The last case has no -c, so it is stopped at a
  // prompt and also runs out of room.
  const Case kCases[] = {
      {"a new listing", {"-v", "-c", "-n", "*", "-f"}, "", false, false, 1024},
      {"a grant appended to a long report",
       {"-n", "Carol", "-t", "Admin.", "-a", "Title", "-r", "R", "-F"}, earlier, true, false, 4096},
      {"an interrupted listing", {"-v", "-n", "*", "-f"}, "", false, true, 512},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    dir.Write("tree.ldif", tree);
    std::filesystem::remove(dir.File("LARKSPUR.RPT"));
    if (!c.before.empty()) dir.Write("LARKSPUR.RPT", c.before);
    const RunResult result = RunLarkspur(
        c.args, "", dir.path(),
        {{"LARKSPUR_DIRECTORY", dir.File("tree.ldif")}, {"LARKSPUR_CONTEXT", "Sales.Acme"}},
        c.limit);
    EXPECT_EQ(1, result.exitCode) << result.out;
    // EFBIG is the error of a write beyond the file size limit, and its text is passed on to the
    // user.
    EXPECT_TRUE(EndsWith(result.out, "\nReport file (LARKSPUR.RPT) is incomplete (" +
                                         std::string(std::strerror(EFBIG)) + ").\n"))
        << result.out;
    EXPECT_EQ(std::string::npos, result.out.find("generated."));
    EXPECT_EQ(std::string::npos, result.out.find("appended to."));
    EXPECT_EQ(c.interrupted, result.out.find("Press any key") != std::string::npos);
    const std::string report = dir.Read("LARKSPUR.RPT");
    // The file is filled exactly up to the limit, so what fitted is kept.
    EXPECT_EQ(c.limit, static_cast<long>(report.size()));
    // Appending leaves the earlier text in place at the front.
    EXPECT_EQ(0u, report.find(c.before.empty() ? "Larkspur Version" : c.before));
    const std::string after = dir.Read("tree.ldif");
    EXPECT_EQ(c.changes, after != tree);
    if (c.changes) {
      EXPECT_NE(std::string::npos, after.find("cn: Carol\nsn: Jones\nACL: 2#subtree#cn=Admin,o=Acme#Title\n"))
          << after;
    }
  }
}

}  // namespace
}  // namespace larkspur::testing
