/*
 * Checks the text of the report file, what the display says about it, and how a run ends when the
 * report cannot be opened or written. The fixture moves into a scratch folder and fixes the clock,
 * so the report can be compared byte for byte. A test sets the global runSettings and its own
 * inputs, calls OpenReport, then prints or ends the report, and reads the file back through
 * Report(). Because runSettings and the report stream are shared by the whole process, tests that
 * loop over cases close the report before each new one.
 */
#include "run/report_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "console/console_fixture.h"
#include "engine/report_stream.h"
#include "engine/run_settings.h"
#include "pc/disk_interface.h"
#include "pc/dos_clock.h"
#include "run/run_inputs.h"
#include "support/faulty_disk.h"
#include "support/run_larkspur.h"

namespace larkspur {
namespace {

// The date and time come from the fixed clock that SetUp installs, so the two must change
// together. The hour is padded to two digits (09) while the day is not (3).
constexpr const char* kHeader =
    "Larkspur Version MT-1.10\n"
    "\n"
    "Report file (LARKSPUR.RPT) generated on March 3, 1998 at 09:05:30.\n\n";

// Works inside a scratch folder with a fixed clock; the report stream is closed at the end.
class ReportFileTest : public testing::ConsoleTest {
 protected:
  // Remembers the old folder before the change, because the report is opened by its bare name and
  // so lands in whatever folder is current.
  void SetUp() override {
    ConsoleTest::SetUp();
    // With a null buffer getcwd allocates one of the needed size, which belongs to the caller;
    // home_ takes a copy before it is freed.
    char* here = getcwd(nullptr, 0);
    home_ = here;
    std::free(here);
    ASSERT_EQ(0, chdir(scratch.path().c_str()));
    UseFixedClock({1998, 3, 3}, {9, 5, 30, 12});
    std::strcpy(inputs.objectName, "J*");
    std::strcpy(inputs.trusteeName, "Bob");
    std::strcpy(inputs.attributeName, "Full Name");
    std::strcpy(inputs.rightsList, "RC");
  }
  // Closes the report while the scratch folder is still current, and leaves that folder before the
  // members, scratch among them, are destroyed.
  void TearDown() override {
    CloseReport();
    UseSystemClock();
    ASSERT_EQ(0, chdir(home_.c_str()));
    ConsoleTest::TearDown();
  }
  // Flushes first, since text may still wait in the stream while the report is open and the file
  // alone would then look too short.
  std::string Report() {
    runSettings.reportFile.Flush();
    return scratch.Read("LARKSPUR.RPT");
  }

  testing::ScratchDir scratch;
  RunInputs inputs;

 private:
  std::string home_;
};

TEST_F(ReportFileTest, HeaderAndSettingsBlockFollowTheRun) {
  struct Case {
    const char* name;
    int viewOnly, clearAll, allTrustees;
    const char* trustee;
    const char* settings;
  };
  // Viewing shows the object name alone, although a trustee is set in that case too. The two
  // clearing cases differ by allTrustees, which selects the last line, and neither lists the
  // rights.
  const Case kCases[] = {
      {"grant", 0, 0, 0, "Bob",
       "objectName      = <J*>\nTrusteeName     = <Bob>\nAttributeName   = <Full Name>\n"
       "RightsList      = <RC>\n\n"},
      {"view", 1, 0, 0, "R", "objectName      = <J*>\n"},
      {"clear all", 0, 1, 1, "*",
       "objectName      = <J*>\nTrusteeName     = <*>\nAttributeName   = <Full Name>\n"
       "Clearing all trustee assignments.\n"},
      {"clear one", 0, 1, 0, "Bob",
       "objectName      = <J*>\nTrusteeName     = <Bob>\nAttributeName   = <Full Name>\n"
       "Clearing selected trustee assignments.\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CloseReport();
    runSettings.reportOn = 1;
    runSettings.viewOnly = static_cast<std::int16_t>(c.viewOnly);
    runSettings.clearAll = static_cast<std::int16_t>(c.clearAll);
    runSettings.allTrustees = static_cast<std::int16_t>(c.allTrustees);
    std::strcpy(inputs.trusteeName, c.trustee);
    // The old text must be gone afterwards: without a request to append, opening the report starts
    // the file anew.
    scratch.Write("LARKSPUR.RPT", "old text\n");
    OpenReport(inputs, &SystemDisk());
    EXPECT_EQ(std::string(kHeader) + c.settings, Report());
    EXPECT_EQ("", display.noted);
  }
}

TEST_F(ReportFileTest, AppendingKeepsWhatTheFileHeld) {
  scratch.Write("LARKSPUR.RPT", "earlier run\n");
  runSettings.reportOn = 1;
  inputs.appendReport = 1;
  runSettings.viewOnly = 1;
  OpenReport(inputs, &SystemDisk());
  EXPECT_EQ(std::string("earlier run\n") + kHeader + "objectName      = <J*>\n", Report());
}

TEST_F(ReportFileTest, NothingHappensWithoutTheReport) {
  // reportOn is left unset here, so opening, printing and ending must all pass without creating
  // the stream or showing a message.
  OpenReport(inputs, &SystemDisk());
  ReportPrintf("text\n");
  EndReport(0);
  EXPECT_FALSE(runSettings.reportFile.IsOpen());
  EXPECT_EQ("", Report());
  EXPECT_EQ("", display.noted);
}

TEST_F(ReportFileTest, TextIsWrittenWholeAsUtf8) {
  runSettings.reportOn = 1;
  runSettings.viewOnly = 1;
  // The name is in the DOS code page, where byte 0x82 is é; the report must hold its UTF-8 form,
  // the two bytes C3 A9.
  std::strcpy(inputs.objectName, "Andr\x82");
  OpenReport(inputs, &SystemDisk());
  // Long enough to show that formatted text is not cut to the size of a small fixed buffer.
  const std::string longName(3000, 'n');
  ReportPrintf("<%s>\n", longName.c_str());
  EXPECT_EQ(std::string(kHeader) + "objectName      = <Andr\xC3\xA9>\n<" + longName + ">\n",
            Report());
}

TEST_F(ReportFileTest, ControlBytesOfNamesAreWrittenAsGlyphs) {
  runSettings.reportOn = 1;
  runSettings.viewOnly = 1;
  // Written raw, the ESC sequence in this name would clear the screen of a terminal that shows the
  // report.
  std::strcpy(inputs.objectName, "B\x1b[2Jo\tb\r\b");
  OpenReport(inputs, &SystemDisk());
  ReportPrintf("%s\n\n", "x\x7f");
  // ESC, tab, carriage return, back space and DEL as the code page shows them; the line feeds
  // stay line ends.
  EXPECT_EQ(std::string(kHeader) +
                "objectName      = <B\xE2\x86\x90[2Jo\xE2\x97\x8B"
                "b\xE2\x99\xAA\xE2\x97\x98>\n"
                "x\xE2\x8C\x82\n\n",
            Report());
}

TEST_F(ReportFileTest, MirroredMessageReachesTheReportBeforeThePagePrompt) {
  runSettings.reportOn = 1;
  runSettings.viewOnly = 1;
  OpenReport(inputs, &SystemDisk());
  runSettings.pagingOn = 1;
  // With 22 lines counted already, the one line of the message brings up the page prompt. Esc
  // answers it, which MirrorPrintf passes on as 1, and the report must hold the message all the
  // same.
  runSettings.lineCount = 22;
  Keys({27});
  EXPECT_EQ(1, MirrorPrintf(11, "%s has %d\n", "Bob", 3));
  EXPECT_EQ(std::string(kHeader) + "objectName      = <J*>\nBob has 3\n", Report());
  EXPECT_EQ(0u, display.noted.find("Bob has 3\n\nPress any key"));
}

TEST_F(ReportFileTest, EndLineOrInterruptionNote) {
  struct Case {
    const char* name;
    int interrupted, appendReport;
    const char* reportEnd;
    const char* shown;
  };
  const Case kCases[] = {
      {"created", 0, 0, "\n            *** End of Report ***\n",
       "\nReport file (LARKSPUR.RPT) generated.\n"},
      {"appended", 0, 1, "\n            *** End of Report ***\n",
       "\nReport file (LARKSPUR.RPT) appended to.\n"},
      {"interrupted", 1, 0, "\nProgram execution interrupted. This report is incomplete.\n", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    CloseReport();
    runSettings.reportOn = 1;
    runSettings.viewOnly = 1;
    // Each case creates the file anew, so the report text is the same for the first two. The flag
    // given to EndReport changes just the wording on the display, \"generated\" or \"appended
    // to\".
    inputs.appendReport = 0;
    OpenReport(inputs, &SystemDisk());
    runSettings.interrupted = static_cast<std::int16_t>(c.interrupted);
    EndReport(static_cast<std::int16_t>(c.appendReport));
    EXPECT_EQ(std::string(kHeader) + "objectName      = <J*>\n" + c.reportEnd, Report());
    EXPECT_EQ(c.shown, display.noted);
    // An interrupted run shows no closing line, so there is no colour to check for it.
    if (c.shown[0] != '\0') {
      EXPECT_EQ(0x1B, videoState.attribute);
    }
  }
}

TEST_F(ReportFileTest, ClosingNotesAreMirroredInYellow) {
  runSettings.reportOn = 1;
  runSettings.viewOnly = 1;
  OpenReport(inputs, &SystemDisk());
  ShowClosingNotes();
  const char* notes =
      "\n\nNote that all NDS object names are relative\nto the context of the named NDS object.\n";
  EXPECT_EQ(std::string(kHeader) + "objectName      = <J*>\n" + notes, Report());
  EXPECT_EQ(notes, display.noted);
  EXPECT_EQ(0x1E, videoState.attribute);
  EXPECT_EQ(0, runSettings.interrupted);
}

// A write or the close of the report that the disk fails (a full disk, a broken device) goes
// by while the run goes on, and the report is never announced as done: its end says that it is
// incomplete, with the cause, and the file holds a whole beginning of the report.
TEST_F(ReportFileTest, ReportTheDiskDidNotTakeWholeIsIncomplete) {
  using Fault = testing::FaultyDisk::Fault;
  const std::string line = "<" + std::string(9000, 'n') + ">\n";
  // The long line fills the first write; the rest goes at the close.
  const std::string first = std::string(kHeader) + "objectName      = <J*>\n" + line;
  const std::string whole = first + "\n            *** End of Report ***\n";
  const std::string interrupted =
      first + "\nProgram execution interrupted. This report is incomplete.\n";
  struct Case {
    const char* what;
    int at;  // the failing call: 1 creates the file, 2 and 3 write, 4 closes
    Fault fault;
    bool interrupted;
    int error;               // the cause shown
    std::size_t reportSize;  // what the file keeps
  };
  // A failed first write leaves nothing, and a short one leaves half of its text. When the last
  // write fails the first one is already in the file, and when the close fails all the text is
  // there, yet the report still counts as incomplete.
  const Case kCases[] = {
      {"the first write fails", 2, Fault::Fail, false, EIO, 0},
      {"the disk fills in the first write", 2, Fault::Short, false, ENOSPC, first.size() / 2},
      {"the last write fails", 3, Fault::Fail, false, EIO, first.size()},
      {"the close fails", 4, Fault::Fail, false, EIO, whole.size()},
      {"the last write of an interrupted run fails", 3, Fault::Fail, true, EIO, first.size()},
      {"the close of an interrupted run fails", 4, Fault::Fail, true, EIO, interrupted.size()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Reset();
    // Call 1 has to create the file in every turn, so the one left by the turn before is removed.
    unlink(scratch.File("LARKSPUR.RPT").c_str());
    runSettings.reportOn = 1;
    runSettings.viewOnly = 1;
    testing::FaultyDisk disk;
    // Armed before OpenReport, since creating the file already counts as the first call.
    disk.Arm(c.at, c.fault);
    OpenReport(inputs, &disk);
    ReportPrintf("%s", line.c_str());
    runSettings.interrupted = c.interrupted ? 1 : 0;
    // The false result covers a failure in an earlier write as well: in the first two cases the
    // fault strikes at call 2, not at the end of the report.
    EXPECT_FALSE(EndReport(0));
    CloseReport();
    const std::vector<std::string> calls = {"create LARKSPUR.RPT", "write LARKSPUR.RPT",
                                            "write LARKSPUR.RPT", "close LARKSPUR.RPT"};
    // Guards the index below and proves that the run got as far as the armed call; otherwise a
    // case could pass without its fault ever striking.
    ASSERT_LE(static_cast<std::size_t>(c.at), disk.Log().size());
    EXPECT_EQ(calls[static_cast<std::size_t>(c.at) - 1], disk.Log()[c.at - 1]);
    const std::string incomplete =
        "\nReport file (LARKSPUR.RPT) is incomplete (" + std::string(std::strerror(c.error)) + ").\n";
    // After an interruption the cause goes out as plain text instead of as a noted message, so the
    // other channel must stay empty.
    if (c.interrupted) {
      EXPECT_EQ("", display.noted);
      EXPECT_EQ(incomplete, display.plain);
    } else {
      EXPECT_EQ(incomplete, display.noted);
    }
    const std::string report = scratch.Read("LARKSPUR.RPT");
    EXPECT_EQ(c.reportSize, report.size());
    // Finding the file's text at position 0 of the expected report means that it is an unbroken
    // beginning of it. An empty file would pass this too, which is why the size is checked first.
    EXPECT_EQ(0u, (c.interrupted ? interrupted : whole).find(report));
  }
}

using ReportFileDeathTest = ReportFileTest;

TEST_F(ReportFileDeathTest, EscDuringTheClosingNotesOrTheEndEndsWithOne) {
  runSettings.reportOn = 1;
  runSettings.viewOnly = 1;
  OpenReport(inputs, &SystemDisk());
  runSettings.pagingOn = 1;
  runSettings.lineCount = 22;
  Keys({27});
  // EXPECT_EXIT runs its statement in a child process, so the key and the line count are still
  // unused here when the second check starts from the same state.
  EXPECT_EXIT(ShowClosingNotes(), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(EndReport(0), ::testing::ExitedWithCode(1), "");
}

TEST_F(ReportFileDeathTest, ReportThatCanNotBeOpenedEndsTheRun) {
  // A folder with the report's name makes opening fail both for a new file and for appending,
  // whatever rights the user of the test has.
  ASSERT_EQ(0, mkdir(scratch.File("LARKSPUR.RPT").c_str(), 0700));
  runSettings.reportOn = 1;
  for (int append = 0; append <= 1; ++append) {
    inputs.appendReport = static_cast<std::int16_t>(append);
    // Death tests match only standard error, so the child drops the fixture's display and points
    // standard output there. The pattern is anchored at both ends, so extra output would fail it.
    EXPECT_EXIT(
        {
          UseDisplay(nullptr);
          dup2(2, 1);
          OpenReport(inputs, &SystemDisk());
        },
        ::testing::ExitedWithCode(1),
        "^\nCan not open report file \\(LARKSPUR\\.RPT\\) for output\\.\n"
        "Program execution terminated\\.\n$");
  }
}

}  // namespace
}  // namespace larkspur
