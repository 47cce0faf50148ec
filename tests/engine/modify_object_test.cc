/*
 * Runs ModifyObject against a fake directory tree and judges it by the text and colour of the
 * lines it leaves on the screen, and for grants and removals also by its return value. Each round
 * clears the screen, builds a new tree, plants any rights or failure code the case needs, and only
 * then starts the client and sets the run's options. The client works on the fixture's own tree,
 * so a round must end it before the next one replaces that tree.
 */
#include "engine/modify_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/console_fixture.h"
#include "directory/client/client_session.h"
#include "directory/nwds.h"
#include "engine/run_settings.h"
#include "support/fake_client.h"
#include "support/fake_tree_store.h"

namespace larkspur {
namespace {

// Attributes of the colours the engine shows its lines in, on the blue screen.
constexpr std::uint8_t kSuccess = 0x1A;
// In a text-mode attribute the high digit is the background, 1 for blue, and the low digit the
// foreground: A is light green, B light cyan, C light red, E yellow and F white.
constexpr std::uint8_t kListing = 0x1B;
constexpr std::uint8_t kRefusal = 0x1C;
constexpr std::uint8_t kNotice = 0x1E;
constexpr std::uint8_t kHeading = 0x1F;

// ModifyObject on Jane of the small Acme tree, over the fake client, with the screen in video
// memory, so the test sees each line's colour.
class ModifyObjectColours : public testing::ConsoleTest {
 protected:
  // Also reached when a failed ASSERT leaves a test early with the client still running. After a
  // full loop the client has already been ended, so EndClient must bear a second call.
  void TearDown() override {
    EndClient();
    ConsoleTest::TearDown();
  }

  void Start() {
    std::string error;
    ASSERT_EQ(SUCCESSFUL, StartClient(testing::FakeOpener(&tree), "[Root]", &error)) << error;
    runSettings.context = NWDSCreateContext();
    // With typeless names the lines read Jane.Sales.Acme, without CN= and the like, and the
    // expected texts rely on that.
    std::uint32_t flags = DCV_TYPELESS_NAMES;
    ASSERT_EQ(SUCCESSFUL, NWDSSetContext(runSettings.context, DCK_FLAGS, &flags));
    runSettings.continuousScroll = 1;
  }

  // Returns the screen row that starts with text, or -1.
  static int RowStarting(const std::string& text) {
    // The search goes from the top and matches only at column 0, so of two equal lines the upper
    // one is found.
    for (int row = 0; row < 25; ++row) {
      if (Row(row).rfind(text, 0) == 0) return row;
    }
    return -1;
  }

  void ExpectLine(const std::string& text, std::uint8_t attribute) {
    SCOPED_TRACE(text);
    const int row = RowStarting(text);
    ASSERT_NE(-1, row);
    // Only the columns of the given text are checked: the 20 characters of "TotalObjectCount = 1"
    // cover columns 0 to 19.
    EXPECT_TRUE(RowAttr(row, attribute, 0, static_cast<int>(text.size()) - 1));
  }

  // Returns what ModifyObject returns: 1 when a change failed.
  int Run(const char* attributeName, const char* trustee) {
    char trusteeCanonName[kTrusteeCanonSize] = {};
    std::strcpy(trusteeCanonName, trustee);
    // The 2 and the "R" are the same right, once as the stored value and once as the text shown in
    // the lines.
    return ModifyObject(attributeName, 2, "R", "Jane", "CN=Jane.OU=Sales.O=Acme",
                        trusteeCanonName);
  }

  testing::FakeTree tree;
};

TEST_F(ModifyObjectColours, GrantOutcomes) {
  struct Case {
    const char* what;
    NWDSCCODE failModifyWith;
    bool hasValue;  // Admin already holds read rights to Full Name of Jane
    std::string line;
    std::uint8_t attribute;
    int failed;  // what ModifyObject returns
  };
  // The hex figure is the code's low 16 bits: 65536 - 699 = 64837, which is 0xfd45. A missing
  // object or trustee shows a refusal but does not count as a failed change.
  const Case kCases[] = {
      {"granted", SUCCESSFUL, false,
       "[R] rights to [Full Name] of [Jane] successfully granted to [.Admin.Acme].", kSuccess, 0},
      {"same rights", SUCCESSFUL, true, "[Jane] has already been assigned [R] rights", kNotice, 0},
      {"object or trustee gone", ERR_NO_SUCH_ENTRY, false,
       "Object [Jane] does not exist  *or*", kRefusal, 0},
      {"any other code", ERR_FATAL, false, "NWDSModifyObject (Full Name) returned: 0xfd45 (-699)",
       kRefusal, 1},
      {"no access", -672, false, "NWDSModifyObject (Full Name) returned: 0xfd60 (-672)",
       kRefusal, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Reset();
    // Without a new tree, the value granted in one case could turn a later one into "already been
    // assigned".
    tree = testing::FakeTree{};
    testing::AddAcmeTree(&tree);
    if (c.hasValue)
      tree.AddAcl(tree.Id("cn=Jane,ou=Sales,o=Acme"), "Full Name", "cn=Admin,o=Acme", 2);
    tree.failModifyWith = c.failModifyWith;
    Start();
    EXPECT_EQ(c.failed, Run("Full Name", "Admin.Acme"));
    EXPECT_EQ(0, runSettings.interrupted);
    ExpectLine(c.line, c.attribute);
    ExpectLine("TotalObjectCount = 1", kHeading);
    EndClient();
  }
}

TEST_F(ModifyObjectColours, RemovalOutcomes) {
  struct Case {
    NWDSCCODE failModifyWith;
    std::string line;
    std::uint8_t attribute;
    int failed;  // what ModifyObject returns
  };
  // A value already gone and a fatal error show this same line in the same colour; only the return
  // value, 0 or 1, tells them apart.
  const std::string refused = "Can not remove [Admin.] as trustee of [Full Name] from [Jane]";
  const Case kCases[] = {
      {SUCCESSFUL, "Removed [Admin.] as trustee of [Full Name] from [Jane]", kSuccess, 0},
      // Another run removed the value first: what was asked for holds.
      {ERR_NO_SUCH_VALUE, refused, kRefusal, 0},
      {ERR_FATAL, refused, kRefusal, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.failModifyWith);
    Reset();
    tree = testing::FakeTree{};
    testing::AddAcmeTree(&tree);
    // The trustee passed below is "*", so the name Admin in the expected line has to come from
    // this value.
    tree.AddAcl(tree.Id("cn=Jane,ou=Sales,o=Acme"), "Full Name", "cn=Admin,o=Acme", 2);
    tree.failModifyWith = c.failModifyWith;
    Start();
    runSettings.clearAll = 1;
    runSettings.clearFirst = 1;
    runSettings.allTrustees = 1;
    EXPECT_EQ(c.failed, Run("Full Name", "*"));
    ExpectLine(c.line, c.attribute);
    EndClient();
  }
}

TEST_F(ModifyObjectColours, ListingRowsHeadingsAndNoRightsLines) {
  testing::AddAcmeTree(&tree);
  tree.AddAcl(tree.Id("cn=Jane,ou=Sales,o=Acme"), "Full Name", "cn=Admin,o=Acme", 2);
  Start();
  runSettings.viewOnly = 1;
  runSettings.clearFirst = 1;
  Run("R", "R");
  ExpectLine("     User: Jane.Sales.Acme", kHeading);
  ExpectLine("Attribute Name(s)", kSuccess);
  ExpectLine("Full Name                            [ R   ]  Admin.", kListing);

  EndClient();
  Reset();
  // The Full Name value planted above goes with the old tree, which leaves no rights to list.
  tree = testing::FakeTree{};
  testing::AddAcmeTree(&tree);
  Start();
  runSettings.viewOnly = 1;
  runSettings.clearFirst = 1;
  runSettings.objectRights = 1;
  Run("[Entry Rights]", "R");
  ExpectLine("          --- No Object Rights Assigned ---", kNotice);
  // The line appears twice, and RowStarting finds the upper one; the second stands two rows below.
  const int end = RowStarting("          --- No Object Rights Assigned ---") + 2;
  EXPECT_EQ("          --- No Object Rights Assigned ---", Row(end));
  // The second line changes colour within the row: columns 0 to 9 are the ten leading spaces, and
  // 10 to 42 the 33 characters of the text.
  EXPECT_TRUE(RowAttr(end, kNotice, 0, 9));
  EXPECT_TRUE(RowAttr(end, kRefusal, 10, 42));
}

}  // namespace
}  // namespace larkspur
