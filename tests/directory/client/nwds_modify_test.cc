#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory/nwds.h"
#include "support/fake_client.h"

namespace larkspur {
namespace {

using Texts = std::vector<std::string>;

struct Change {
  std::uint32_t type;
  const char* attribute;
  const char* subject;
  std::uint32_t privileges;
};

class ClientModify : public testing::FakeClientTest {
 protected:
  void SetUp() override {
    testing::AddAcmeTree(&tree);
    jane = tree.Id("cn=Jane,ou=Sales,o=Acme");
    tree.AddAcl(jane, "Full Name", "cn=Admin,o=Acme", 3);
    tree.AddAcl(jane, "[Entry Rights]", "cn=Bob,ou=East,ou=Sales,o=Acme", 2);
    Start("Sales.Acme");
    SetTypeless(true);
    ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &changeBuf));
  }
  void TearDown() override {
    NWDSFreeBuf(changeBuf);
    FakeClientTest::TearDown();
  }
  void Fill(NWDSContextHandle in, const std::vector<Change>& changes) {
    EXPECT_EQ(SUCCESSFUL, NWDSInitBuf(in, DSV_MODIFY_ENTRY, changeBuf));
    for (const Change& change : changes) {
      EXPECT_EQ(SUCCESSFUL, NWDSPutChange(in, changeBuf, change.type, "ACL"));
      std::string attribute = change.attribute;
      std::string subject = change.subject;
      Object_ACL_T value{attribute.data(), subject.data(), change.privileges};
      EXPECT_EQ(SUCCESSFUL, NWDSPutAttrVal(in, changeBuf, SYN_OBJECT_ACL, &value));
    }
  }
  NWDSCCODE Modify(const char* object, const std::vector<Change>& changes) {
    Fill(context, changes);
    return NWDSModifyObject(context, object, nullptr, 0, changeBuf);
  }
  // Sends the changes in a context (the buffer is filled anew each time) and returns the handle.
  std::int32_t Send(const char* object, const std::vector<Change>& changes,
                    NWDSContextHandle in = 0) {
    if (in == 0) in = context;
    Fill(in, changes);
    std::int32_t handle = -1;
    EXPECT_EQ(SUCCESSFUL, NWDSSendModifyObject(in, object, changeBuf, &handle));
    EXPECT_NE(-1, handle);
    return handle;
  }

  EntryId jane = 0;
  Buf_T* changeBuf = nullptr;
  const Texts kBefore = {"3#cn=Admin,o=Acme#Full Name",
                         "2#cn=Bob,ou=East,ou=Sales,o=Acme#[Entry Rights]"};
};

TEST_F(ClientModify, EachRuleGivesItsCodeAndChangesNothing) {
  struct Case {
    const char* name;
    const char* object;
    std::vector<Change> changes;
    NWDSCCODE ccode;
  };
  const Case kCases[] = {
      {"missing object", "Nobody", {{DS_ADD_VALUE, "Title", ".Admin.Acme", 1}},
       ERR_NO_SUCH_ENTRY},
      {"missing subject", "Jane", {{DS_ADD_VALUE, "Title", ".Ghost.Acme", 1}}, ERR_NO_SUCH_ENTRY},
      {"unknown attribute", "Jane", {{DS_ADD_VALUE, "Shoe Size", ".Admin.Acme", 1}},
       ERR_NO_SUCH_ATTRIBUTE},
      {"same value", "Jane", {{DS_ADD_VALUE, "full name", ".admin.acme", 3}},
       ERR_DUPLICATE_VALUE},
      {"other rights", "Jane", {{DS_ADD_VALUE, "Full Name", ".Admin.Acme", 1}},
       ERR_DUPLICATE_ACL},
      {"value not there", "Jane", {{DS_REMOVE_VALUE, "Full Name", "Admin.", 1}},
       ERR_NO_SUCH_VALUE},
      {"all or none", "Jane",
       {{DS_REMOVE_VALUE, "Full Name", "Admin.", 3}, {DS_ADD_VALUE, "Title", ".Ghost", 1}},
       ERR_NO_SUCH_ENTRY},
      {"malformed subject", "Jane", {{DS_ADD_VALUE, "Title", "a..b", 1}}, ERR_INVALID_NAME},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.ccode, Modify(c.object, c.changes));
    EXPECT_EQ(kBefore, testing::AclTexts(tree, jane));
  }
  EXPECT_EQ(0, tree.modifyCount);
}

TEST_F(ClientModify, ExchangesOldRightsForNewInOneCall) {
  // The removal names the value as the read returned it; the addition names the trustee from [Root].
  ASSERT_EQ(SUCCESSFUL, Modify("Jane", {{DS_REMOVE_VALUE, "Full Name", "Admin.", 3},
                                        {DS_ADD_VALUE, "Full Name", ".Admin.Acme", 1}}));
  EXPECT_EQ((Texts{"2#cn=Bob,ou=East,ou=Sales,o=Acme#[Entry Rights]",
                   "1#cn=Admin,o=Acme#Full Name"}),
            testing::AclTexts(tree, jane));
  EXPECT_EQ(1, tree.modifyCount);
}

TEST_F(ClientModify, SubjectsAreResolvedAgainstTheContext) {
  struct Case {
    const char* object;
    const char* objectDn;
    const char* subject;
    const char* stored;
  };
  const Case kCases[] = {
      {"Jane", "cn=Jane,ou=Sales,o=Acme", ".Bob.Other", "1#cn=Bob,o=Other#Title"},
      {"Jane", "cn=Jane,ou=Sales,o=Acme", "Bob.East", "1#cn=Bob,ou=East,ou=Sales,o=Acme#Title"},
      {"Staff", "cn=Staff,ou=Sales,o=Acme", "Admin.", "1#cn=Admin,o=Acme#Title"},
      {"Staff", "cn=Staff,ou=Sales,o=Acme", "[public]", "1#[Public]#Title"},
      {"Staff", "cn=Staff,ou=Sales,o=Acme", ".[Public]", "1#[Public]#Title"},
      {"Admin.", "cn=Admin,o=Acme", "CN=Jane", "1#cn=Jane,ou=Sales,o=Acme#Title"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.subject);
    ASSERT_EQ(SUCCESSFUL, Modify(c.object, {{DS_ADD_VALUE, "Title", c.subject, 1}}));
    EXPECT_EQ(c.stored, testing::AclTexts(tree, tree.Id(c.objectDn)).back());
    ASSERT_EQ(SUCCESSFUL, Modify(c.object, {{DS_REMOVE_VALUE, "Title", c.subject, 1}}));
  }
}

TEST_F(ClientModify, ASubjectNamedAgainIsReadInTheContextOfTheDayAndLookedUpInTheTreeOfTheDay) {
  const EntryId staff = tree.Id("cn=Staff,ou=Sales,o=Acme");
  ASSERT_EQ(SUCCESSFUL, Modify("Staff", {{DS_ADD_VALUE, "Title", "Bob.East", 1}}));
  EXPECT_EQ("1#cn=Bob,ou=East,ou=Sales,o=Acme#Title", testing::AclTexts(tree, staff).back());
  // The same text in another context names another object, which is not there yet.
  SetNameContext("Acme");
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, Modify("Staff.Sales", {{DS_ADD_VALUE, "Surname", "Bob.East", 1}}));
  tree.Add("ou=East,o=Acme", "Organizational Unit");
  tree.Add("cn=Bob,ou=East,o=Acme", "User");
  ASSERT_EQ(SUCCESSFUL, Modify("Staff.Sales", {{DS_ADD_VALUE, "Surname", "Bob.East", 1}}));
  EXPECT_EQ("1#cn=Bob,ou=East,o=Acme#Surname", testing::AclTexts(tree, staff).back());
  // More subjects than are kept, a faulty one among them, and the first again.
  const char* kSubjects[] = {"Admin", "a..b", "Bob.Other.", "Jane.Sales", "[Public]", "Bob.East"};
  const NWDSCCODE kCodes[] = {SUCCESSFUL, ERR_INVALID_NAME, SUCCESSFUL, SUCCESSFUL, SUCCESSFUL,
                              ERR_DUPLICATE_VALUE};
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < std::size(kSubjects); ++i) {
      SCOPED_TRACE(kSubjects[i]);
      EXPECT_EQ(round == 0 ? kCodes[i] : (kCodes[i] == SUCCESSFUL ? ERR_DUPLICATE_VALUE : kCodes[i]),
                Modify("Staff.Sales", {{DS_ADD_VALUE, "Surname", kSubjects[i], 1}}));
    }
  }
  SetNameContext("Sales.Acme");
  EXPECT_EQ(ERR_DUPLICATE_VALUE, Modify("Staff", {{DS_ADD_VALUE, "Title", "Bob.East", 1}}));
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, Modify("Staff", {{DS_ADD_VALUE, "Title", "Admin", 1}}));
}

TEST_F(ClientModify, TheSameRequestAgainIsReadInTheContextOfTheDay) {
  const EntryId staff = tree.Id("cn=Staff,ou=Sales,o=Acme");
  const std::vector<Change> grant = {{DS_ADD_VALUE, "Title", "Bob.East", 1}};
  ASSERT_EQ(SUCCESSFUL, Modify(".Staff.Sales.Acme", grant));
  EXPECT_EQ("1#cn=Bob,ou=East,ou=Sales,o=Acme#Title", testing::AclTexts(tree, staff).back());
  EXPECT_EQ(ERR_DUPLICATE_VALUE, Modify(".Staff.Sales.Acme", grant));
  // The same bytes in another context name another object.
  SetNameContext("Acme");
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, Modify(".Staff.Sales.Acme", grant));
  tree.Add("ou=East,o=Acme", "Organizational Unit");
  tree.Add("cn=Bob,ou=East,o=Acme", "User");
  ASSERT_EQ(SUCCESSFUL, Modify(".Staff.Sales.Acme", grant));
  EXPECT_EQ("1#cn=Bob,ou=East,o=Acme#Title", testing::AclTexts(tree, staff).back());
  // A request that reads to a fault gives it again, and the one before it is read anew.
  const std::vector<Change> faulty = {{DS_ADD_VALUE, "Title", "a..b", 1}};
  EXPECT_EQ(ERR_INVALID_NAME, Modify(".Staff.Sales.Acme", faulty));
  EXPECT_EQ(ERR_INVALID_NAME, Modify(".Staff.Sales.Acme", faulty));
  EXPECT_EQ(ERR_DUPLICATE_VALUE, Modify(".Staff.Sales.Acme", grant));
}

TEST_F(ClientModify, StoreFailuresComeBackAsTheirCode) {
  tree.failModifyWith = ERR_FATAL;
  EXPECT_EQ(ERR_FATAL, Modify("Jane", {{DS_ADD_VALUE, "Title", ".Admin.Acme", 1}}));
  EXPECT_EQ(kBefore, testing::AclTexts(tree, jane));
}

TEST_F(ClientModify, BadRequestsAreRefusedWithCodes) {
  Object_ACL_T value{const_cast<char*>("Title"), const_cast<char*>(".Admin.Acme"), 1};
  ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_MODIFY_ENTRY, changeBuf));
  EXPECT_EQ(ERR_BAD_VERB, NWDSPutAttrVal(context, changeBuf, SYN_OBJECT_ACL, &value));
  EXPECT_EQ(ERR_BAD_VERB, NWDSPutChange(context, changeBuf, 4, "ACL"));
  ASSERT_EQ(SUCCESSFUL, NWDSPutChange(context, changeBuf, DS_ADD_VALUE, "ACL"));
  EXPECT_EQ(ERR_BAD_SYNTAX, NWDSPutAttrVal(context, changeBuf, SYN_CLASS_NAME, &value));
  Object_ACL_T hollow{nullptr, nullptr, 1};
  EXPECT_EQ(ERR_NULL_POINTER, NWDSPutAttrVal(context, changeBuf, SYN_OBJECT_ACL, &hollow));
  // A change without its value does nothing the caller meant.
  EXPECT_EQ(ERR_BAD_VERB, NWDSModifyObject(context, "Jane", nullptr, 0, changeBuf));
  ASSERT_EQ(SUCCESSFUL, NWDSPutAttrVal(context, changeBuf, SYN_OBJECT_ACL, &value));
  EXPECT_EQ(ERR_BAD_VERB, NWDSModifyObject(context, "Jane", nullptr, 1, changeBuf));
  ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_MODIFY_ENTRY, changeBuf));
  ASSERT_EQ(SUCCESSFUL, NWDSPutChange(context, changeBuf, DS_ADD_VALUE, "Surname"));
  ASSERT_EQ(SUCCESSFUL, NWDSPutAttrVal(context, changeBuf, SYN_OBJECT_ACL, &value));
  EXPECT_EQ(ERR_NO_SUCH_ATTRIBUTE, NWDSModifyObject(context, "Jane", nullptr, 0, changeBuf));
  ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_READ, changeBuf));
  EXPECT_EQ(ERR_BAD_VERB, NWDSPutChange(context, changeBuf, DS_ADD_VALUE, "ACL"));
  EXPECT_EQ(ERR_BAD_VERB, NWDSModifyObject(context, "Jane", nullptr, 0, changeBuf));
  EXPECT_EQ(kBefore, testing::AclTexts(tree, jane));
}

// The modifications sent are kept on their way by the store, as a server store keeps them.
class ClientSendModify : public ClientModify {
 protected:
  void SetUp() override {
    tree.keepOnTheirWay = true;
    ClientModify::SetUp();
  }
  const std::vector<Change> grant = {{DS_ADD_VALUE, "Title", ".Admin.Acme", 1}};
};

// How many modifications are worth sending ahead is the store's to say: none beyond the first
// where each is settled when it starts, no limit of its own where they are kept on their way.
TEST_F(ClientModify, ModificationsWorthSendingAheadOfAStoreThatSettlesAtStart) {
  std::uint32_t ahead = 7;
  ASSERT_EQ(SUCCESSFUL, NWDSGetContext(context, DCK_MODIFIES_AHEAD, &ahead));
  EXPECT_EQ(1u, ahead);
}

TEST_F(ClientSendModify, ModificationsWorthSendingAheadOfAStoreThatKeepsThemOnTheirWay) {
  std::uint32_t ahead = 7;
  ASSERT_EQ(SUCCESSFUL, NWDSGetContext(context, DCK_MODIFIES_AHEAD, &ahead));
  EXPECT_EQ(0u, ahead);
}

TEST_F(ClientSendModify, EachModificationSentGetsItsOwnOutcomeWhateverTheOrderOfTheWaits) {
  const std::int32_t jane1 = Send("Jane", grant);
  const std::int32_t staff = Send("Staff", grant);
  const std::int32_t nobody = Send("Nobody", grant);  // a fault found before the store
  const std::int32_t jane2 = Send("Jane", grant);     // sees the first change of Jane
  const std::int32_t admin = Send("Admin.", {{DS_ADD_VALUE, "Title", "[Public]", 1}});
  const std::int32_t faulty = Send("Staff", {{DS_ADD_VALUE, "Title", "a..b", 1}});
  // The second change of Jane has finished the first; three are on their way.
  EXPECT_EQ(3, tree.onTheirWay);
  EXPECT_EQ(SUCCESSFUL, NWDSWaitModifyObject(context, staff));
  EXPECT_EQ(2, tree.onTheirWay);
  EXPECT_EQ(ERR_INVALID_NAME, NWDSWaitModifyObject(context, faulty));
  EXPECT_EQ(2, tree.onTheirWay);
  EXPECT_EQ(ERR_DUPLICATE_VALUE, NWDSWaitModifyObject(context, jane2));
  EXPECT_EQ(1, tree.onTheirWay);
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, NWDSWaitModifyObject(context, nobody));
  EXPECT_EQ(SUCCESSFUL, NWDSWaitModifyObject(context, admin));
  EXPECT_EQ(SUCCESSFUL, NWDSWaitModifyObject(context, jane1));
  EXPECT_EQ(0, tree.onTheirWay);
  EXPECT_EQ("1#cn=Admin,o=Acme#Title", testing::AclTexts(tree, jane).back());
  EXPECT_EQ("1#cn=Admin,o=Acme#Title",
            testing::AclTexts(tree, tree.Id("cn=Staff,ou=Sales,o=Acme")).back());
  EXPECT_EQ(3, tree.modifyCount);
  // Sent and waited for at once, the same outcomes.
  EXPECT_EQ(ERR_DUPLICATE_VALUE, Modify("Staff", grant));
  EXPECT_EQ(0, tree.onTheirWay);
}

TEST_F(ClientSendModify, AWaitNamesAHandleItsContextSentAndNotWaitedForYet) {
  const NWDSContextHandle other = NWDSCreateContext();
  ASSERT_NE(static_cast<NWDSContextHandle>(ERR_CONTEXT_CREATION), other);
  const std::int32_t handle = Send("Jane", grant);
  EXPECT_EQ(ERR_INVALID_HANDLE, NWDSWaitModifyObject(context, handle + 1000));
  EXPECT_EQ(ERR_INVALID_HANDLE, NWDSWaitModifyObject(other, handle));
  EXPECT_EQ(ERR_BAD_CONTEXT, NWDSWaitModifyObject(other + 1000, handle));
  EXPECT_EQ(1, tree.onTheirWay);
  EXPECT_EQ(SUCCESSFUL, NWDSWaitModifyObject(context, handle));
  EXPECT_EQ(ERR_INVALID_HANDLE, NWDSWaitModifyObject(context, handle));
  // What names no modification is refused at the send.
  std::int32_t none = -1;
  EXPECT_EQ(ERR_NULL_POINTER, NWDSSendModifyObject(context, "Jane", changeBuf, nullptr));
  EXPECT_EQ(ERR_NULL_POINTER, NWDSSendModifyObject(context, nullptr, changeBuf, &none));
  EXPECT_EQ(ERR_BAD_CONTEXT, NWDSSendModifyObject(other + 1000, "Jane", changeBuf, &none));
  EXPECT_EQ(-1, none);
  EXPECT_EQ(SUCCESSFUL, NWDSFreeContext(other));
}

TEST_F(ClientSendModify, AContextFreedOrTheClientEndedFinishesWhatItSentFirst) {
  const NWDSContextHandle other = NWDSCreateContext();
  ASSERT_NE(static_cast<NWDSContextHandle>(ERR_CONTEXT_CREATION), other);
  const std::int32_t mine = Send("Jane", grant);
  const std::int32_t theirs = Send(".CN=Staff.OU=Sales.O=Acme", grant, other);
  EXPECT_EQ(2, tree.onTheirWay);
  EXPECT_EQ(SUCCESSFUL, NWDSFreeContext(other));
  EXPECT_EQ(0, tree.onTheirWay);
  EXPECT_EQ("1#cn=Admin,o=Acme#Title",
            testing::AclTexts(tree, tree.Id("cn=Staff,ou=Sales,o=Acme")).back());
  EXPECT_EQ(ERR_INVALID_HANDLE, NWDSWaitModifyObject(context, theirs));
  // Finished on the way, the first keeps its outcome for its wait.
  EXPECT_EQ(SUCCESSFUL, NWDSWaitModifyObject(context, mine));
  Send("Admin.", grant);
  EXPECT_EQ(1, tree.onTheirWay);
  EndClient();
  EXPECT_EQ(0, tree.onTheirWay);
  EXPECT_EQ(1, tree.closeCount);
  EXPECT_EQ("1#cn=Admin,o=Acme#Title", testing::AclTexts(tree, tree.Id("cn=Admin,o=Acme")).back());
}

TEST_F(ClientModify, AFullChangeBufferSaysSo) {
  std::string subject = "." + std::string(200, 'x');
  Object_ACL_T value{const_cast<char*>("Title"), subject.data(), 1};
  ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_MODIFY_ENTRY, changeBuf));
  NWDSCCODE ccode = SUCCESSFUL;
  int puts = 0;
  while (ccode == SUCCESSFUL && puts < 100) {
    ccode = NWDSPutChange(context, changeBuf, DS_ADD_VALUE, "ACL");
    if (ccode == SUCCESSFUL) ccode = NWDSPutAttrVal(context, changeBuf, SYN_OBJECT_ACL, &value);
    ++puts;
  }
  EXPECT_EQ(ERR_BUFFER_FULL, ccode);
  EXPECT_GT(puts, 3);
}

}  // namespace
}  // namespace larkspur
