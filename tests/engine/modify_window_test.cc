// The walk's modifications in flight, over the fake client with a store that keeps each one on
// its way until the client finishes it (as a server does, and setting no limit of its own):
// changes go ahead of their lines, every line comes in order only once its change is answered,
// and whatever the walk prints besides comes after the lines of the objects before.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console_fixture.h"
#include "directory/client/client_session.h"
#include "directory/nwds.h"
#include "engine/modify_object.h"
#include "engine/modify_window.h"
#include "engine/run_settings.h"
#include "pc/display.h"
#include "pc/stop_signals.h"
#include "support/fake_client.h"
#include "support/fake_tree_store.h"

namespace larkspur {
namespace {

constexpr int kObjects = 80;

std::string UserName(int i) { return "U" + std::to_string(100 + i); }

std::size_t CountOf(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

// The screen's text and the plain output in the one order they were written, with the store's
// notes of what it started and finished among them; with echo the text (not the notes) also
// goes to standard error as it comes (for a run that ends the process).
class OrderedDisplay : public testing::RecordingDisplay {
 public:
  void NoteScreenChar(std::uint8_t c) override {
    noted += static_cast<char>(c);
    if (echo) std::fputc(c, stderr);
  }
  void PlainWrite(std::string_view text) override {
    noted += text;
    if (echo) std::fwrite(text.data(), 1, text.size(), stderr);
  }
  void Note(const std::string& text) { noted += text; }
  bool echo = false;
};

// The object and the lines shown so far when a modification was started.
struct Sent {
  std::string object;
  std::size_t linesShown;
};

// The fake tree's store keeping each modification on its way until it is finished, as a server
// does. It notes "<start U1nn>" and "<finish U1nn>" among the lines as the client starts and
// finishes them; it can fail the ACL read of one object and raise a stop signal at one start.
class NotingStore : public testing::FakeStoreOnItsWay {
 public:
  struct Plan {
    testing::FakeTree* tree = nullptr;
    OrderedDisplay* display = nullptr;
    std::string line;                 // the piece each shown change's line holds
    std::vector<Sent>* sent = nullptr;
    EntryId failRead = kRootEntry;    // the object whose ACL read fails, if any
    std::size_t signalAt = 0;         // raise SIGTERM at this start (1 is the first), 0 for none
  };
  explicit NotingStore(const Plan& plan) : FakeStoreOnItsWay(plan.tree), plan_(plan) {}

  NWDSCCODE ReadAcl(EntryId id, std::vector<StoredAclValue>* values) override {
    if (plan_.failRead != kRootEntry && id == plan_.failRead) return ERR_FATAL;
    return FakeStoreOnItsWay::ReadAcl(id, values);
  }

  ModifyTicket StartModify(EntryId id, const std::vector<AclChange>& changes) override {
    const std::string name = plan_.tree->entries[id].name.front().value;
    plan_.sent->push_back({name, CountOf(plan_.display->noted, plan_.line)});
    plan_.display->Note("<start " + name + ">");
    if (plan_.sent->size() == plan_.signalAt) std::raise(SIGTERM);
    const ModifyTicket ticket = FakeStoreOnItsWay::StartModify(id, changes);
    objects_.push_back({ticket, name});
    return ticket;
  }

  NWDSCCODE FinishModify(ModifyTicket ticket) override {
    const NWDSCCODE ccode = FakeStoreOnItsWay::FinishModify(ticket);
    for (const auto& [started, name] : objects_) {
      if (started == ticket) plan_.display->Note("<finish " + name + ">");
    }
    return ccode;
  }

 private:
  Plan plan_;
  std::vector<std::pair<ModifyTicket, std::string>> objects_;
};

class ModifyWindowWalk : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    Fresh();
  }

  // A fresh screen, client state and tree: every user gives Bob and Ann read rights to Full
  // Name; Cid has none.
  void Fresh() {
    EndClient();
    // The fixture's own display first, so that Reset keeps the display to give back at the end.
    UseDisplay(&display);
    Reset();
    ordered = OrderedDisplay{};
    UseDisplay(&ordered);
    sent.clear();
    tree = testing::FakeTree{};
    tree.Add("o=Acme", "Organization");
    tree.Add("cn=Bob,o=Acme", "User");
    tree.Add("cn=Ann,o=Acme", "User");
    tree.Add("cn=Cid,o=Acme", "User");
    for (int i = 0; i < kObjects; ++i) {
      const EntryId id = tree.Add("cn=" + UserName(i) + ",o=Acme", "User");
      tree.AddAcl(id, "Full Name", "cn=Bob,o=Acme", 2);
      tree.AddAcl(id, "Full Name", "cn=Ann,o=Acme", 2);
    }
  }
  void TearDown() override {
    EndClient();
    ConsoleTest::TearDown();
  }

  // Loads the client over the noting store; line is the piece of each change's shown line.
  void Start(const std::string& line, EntryId failRead = kRootEntry, std::size_t signalAt = 0) {
    NotingStore::Plan plan{&tree, &ordered, line, &sent, failRead, signalAt};
    std::string error;
    ASSERT_EQ(SUCCESSFUL,
              StartClient([plan](std::string*) { return std::make_unique<NotingStore>(plan); },
                          "[Root]", &error))
        << error;
    runSettings.context = NWDSCreateContext();
    std::uint32_t flags = DCV_TYPELESS_NAMES;
    ASSERT_EQ(SUCCESSFUL, NWDSSetContext(runSettings.context, DCK_FLAGS, &flags));
    runSettings.objectWildcard = 1;
  }

  // Grants who read and write rights to Full Name of every user (-x when replace is set).
  int Grant(const char* who, bool replace) {
    runSettings.clearFirst = replace ? 1 : 0;
    std::strcpy(trustee, who);
    return ModifyObject("Full Name", 6, "RW", "U*.Acme", "U*.Acme", trustee);
  }

  // Removes every trustee's Full Name rights from every user (-Z).
  int RemoveAll() {
    runSettings.clearAll = 1;
    runSettings.clearFirst = 1;
    runSettings.allTrustees = 1;
    std::strcpy(trustee, "*");
    return ModifyObject("Full Name", 0, "", "U*.Acme", "U*.Acme", trustee);
  }

  // The ACL values of user i, as "privileges#subject#attribute" texts.
  std::vector<std::string> Acl(int i) const {
    return testing::AclTexts(tree, tree.Id("cn=" + UserName(i) + ",o=Acme"));
  }

  OrderedDisplay ordered;
  testing::FakeTree tree;
  std::vector<Sent> sent;
  char trustee[kTrusteeCanonSize] = {};
};

TEST_F(ModifyWindowWalk, ChangesGoAheadOfTheirLinesAndTheLinesComeInObjectOrder) {
  struct Case {
    const char* what;
    bool removal;
    std::string line;      // the piece of each change's line
    std::size_t perObject; // changes, and so lines, per object
  };
  const Case kCases[] = {
      {"grant", false, "successfully granted", 1},
      {"removal of two values per object", true, "Removed [", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Start(c.line);
    runSettings.continuousScroll = 1;
    EXPECT_EQ(0, c.removal ? RemoveAll() : Grant("Cid.Acme", false));
    ASSERT_EQ(kObjects * c.perObject, sent.size());
    EXPECT_EQ(0, tree.onTheirWay);
    const std::string& out = ordered.noted;
    std::size_t at = 0;
    for (int i = 0; i < kObjects; ++i) {
      SCOPED_TRACE(UserName(i));
      const std::string end = "from [" + UserName(i) + "]\n";
      const std::string line = c.removal ? "Removed [Ann] as trustee of [Full Name] " + end
                                         : "of [" + UserName(i) + "] successfully granted";
      // Every line once, in the objects' order, each after the directory answered the last
      // change of its object.
      const std::size_t found = out.find(line, at);
      ASSERT_NE(std::string::npos, found) << line;
      EXPECT_EQ(std::string::npos, out.find(line, found + 1));
      EXPECT_LT(out.rfind("<finish " + UserName(i) + ">"), found);
      at = found;
      // The changes of the bound's number of objects are on their way before the line of the
      // first of them is shown, and not one more.
      const int ahead = i + static_cast<int>(kModifyWindowBound);
      if (ahead < kObjects) {
        EXPECT_LT(out.find("<start " + UserName(ahead - 1) + ">"), found);
        EXPECT_GT(out.find("<start " + UserName(ahead) + ">"), found);
      }
    }
    EXPECT_NE(std::string::npos, out.find("TotalObjectCount = 80\n", at));
    EXPECT_EQ(kObjects * c.perObject, CountOf(out, c.line));
  }
}

// With paging on, a change is sent only where no page prompt can come before it, so ESC at the
// second prompt leaves every object after the lines shown untouched, though changes went ahead.
TEST_F(ModifyWindowWalk, EscAtAPagePromptLeavesEveryObjectAfterItUntouched) {
  Start("Removed [");
  Keys({' ', 27});
  EXPECT_EQ(0, RemoveAll());
  EXPECT_EQ(1, runSettings.interrupted);
  EXPECT_EQ(2u, CountOf(ordered.noted, "Press any key"));
  bool wentAhead = false;
  for (std::size_t at = 0; at < sent.size(); ++at) wentAhead |= sent[at].linesShown < at;
  EXPECT_TRUE(wentAhead) << "no change was sent ahead of the lines before it";
  int done = 0;
  for (int i = 0; i < kObjects; ++i) {
    SCOPED_TRACE(UserName(i));
    const std::string from = " as trustee of [Full Name] from [" + UserName(i) + "]\n";
    const bool bob = ordered.noted.find("Removed [Bob]" + from) != std::string::npos;
    const bool ann = ordered.noted.find("Removed [Ann]" + from) != std::string::npos;
    // What the screen says was removed is gone, and nothing else.
    std::vector<std::string> left;
    if (!bob) left.push_back("2#cn=Bob,o=Acme#Full Name");
    if (!ann) left.push_back("2#cn=Ann,o=Acme#Full Name");
    EXPECT_EQ(left, Acl(i));
    if (bob) done = i + 1;
  }
  EXPECT_GT(done, 10);
  EXPECT_LT(done, 30);
  EXPECT_EQ(std::string::npos, ordered.noted.find("TotalObjectCount"));
}

// The failure of the sixth object's read ends the walk with code 1; its lines come after the
// lines of the five objects whose grants were still in flight.
TEST_F(ModifyWindowWalk, AFailureOfALaterObjectIsPrintedAfterTheEarlierObjectsLines) {
  const auto run = [this] {
    Start("successfully granted", tree.Id("cn=U105,o=Acme"));
    runSettings.continuousScroll = 1;
    Grant("Bob.Acme", true);
    std::_Exit(3);  // not reached: the failure ends the run
  };
  // The screen's text reaches standard error only as the process ends, in its order.
  ordered.echo = true;
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
              "of \\[U104\\] successfully granted to \\[\\.Bob\\.Acme\\]\\.\n"
              "Unable to read object \\[U105\\]\\.\n"
              "NWDSRead \\(-X flag\\) returned: 0xfd45 \\(-699\\)\n"
              "\n\nTotalObjectCount = [0-9]+\n$");
}

// A stop signal while changes are in flight: they are all answered and shown, no other is
// sent, and the walk ends as at ESC.
TEST_F(ModifyWindowWalk, AStopSignalEndsTheWalkOnceTheChangesInFlightAreShown) {
  const auto run = [this] {
    InstallStopHandlers();
    Start("successfully granted", kRootEntry, 5);
    runSettings.continuousScroll = 1;
    const int failed = Grant("Cid.Acme", false);
    int granted = 0;
    for (int i = 0; i < kObjects; ++i) granted += Acl(i).size() == 3 ? 1 : 0;
    std::fprintf(stderr, "failed %d interrupted %d sent %zu granted %d shown %zu total %zu\n",
                 failed, runSettings.interrupted, sent.size(), granted,
                 CountOf(ordered.noted, "successfully granted"),
                 CountOf(ordered.noted, "TotalObjectCount"));
    std::_Exit(0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0),
              "failed 0 interrupted 1 sent 5 granted 5 shown 5 total 0\n");
}

}  // namespace
}  // namespace larkspur
