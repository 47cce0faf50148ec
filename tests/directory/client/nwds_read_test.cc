/*
 * Checks what a client gets back from NWDSRead and NWDSReadObjectInfo: trustee values and object
 * names, spelled relative to the name context and in the client's code page, in one chunk or
 * several. One fixture works on a tree in memory that tests change directly, the other on a
 * read-only tree file that tests replace after announcing a pause. A result buffer is decoded in a
 * set order, first the attribute name, then for each value its size and the value. Many tests
 * read, change the tree, flags, context or request, and read again, so that an answer kept from
 * before would show.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "directory/client/client_names.h"
#include "directory/client/client_session.h"
#include "directory/client/ds_buffer.h"
#include "directory/file/ldif_store.h"
#include "directory/nwds.h"
#include "pc/pause_notice.h"
#include "support/fake_client.h"
#include "support/tree_file_client.h"
#include "support/tree_fixture.h"

#include <sys/stat.h>

namespace larkspur {
namespace {

using Texts = std::vector<std::string>;

// Fixture over the tree in memory. Tests name entries by full dn when they change the tree, and by
// names relative to Sales.Acme when they read, so "Bob.East" is cn=Bob,ou=East,ou=Sales,o=Acme.
class ClientRead : public testing::FakeClientTest {
 protected:
  void SetUp() override {
    testing::AddAcmeTree(&tree);
    Start("Sales.Acme");
    SetTypeless(true);
    ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &outBuf));
    ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &wanted));
    // The request is built once and serves every chunk and every object a test reads; only the
    // test of changing request bytes builds it anew.
    ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_READ, wanted));
    ASSERT_EQ(SUCCESSFUL, NWDSPutAttrName(context, wanted, "ACL"));
  }
  void TearDown() override {
    NWDSFreeBuf(outBuf);
    NWDSFreeBuf(wanted);
    FakeClientTest::TearDown();
  }
  // The handle carries the iteration between calls: -1 starts one, any other value given back must
  // be passed in again for the next chunk, and -1 comes back with the last chunk.
  NWDSCCODE ReadChunk(const char* object, std::int32_t* handle) {
    return NWDSRead(context, object, DS_ATTRIBUTE_VALUES, 0, wanted, handle, outBuf);
  }
  // Decodes one chunk the way the rights listing walks it: "privileges#subject#attribute".
  Texts DecodeChunk() {
    // The buffer keeps a read position, so these calls must come in this order: the attribute's
    // name moves on to its values, and each value fetched moves on to the next.
    Texts texts;
    std::uint32_t attrCount = 0;
    EXPECT_EQ(SUCCESSFUL, NWDSGetAttrCount(context, outBuf, &attrCount));
    EXPECT_EQ(1u, attrCount);
    char attrName[MAX_SCHEMA_NAME_CHARS + 1] = {};
    std::uint32_t valCount = 0;
    std::uint32_t syntax = 0;
    EXPECT_EQ(SUCCESSFUL, NWDSGetAttrName(context, outBuf, attrName, &valCount, &syntax));
    EXPECT_STREQ("ACL", attrName);
    EXPECT_EQ(SYN_OBJECT_ACL, syntax);
    for (std::uint32_t i = 0; i < valCount; ++i) {
      std::uint32_t size = 0;
      EXPECT_EQ(SUCCESSFUL, NWDSComputeAttrValSize(context, outBuf, syntax, &size));
      // Exactly the size the client gave is allocated, with nothing to spare, so a value that
      // needs more would run past the block.
      void* storage = std::malloc(size);
      EXPECT_EQ(SUCCESSFUL, NWDSGetAttrVal(context, outBuf, syntax, storage));
      // The value starts with the structure, and its two text pointers lead into the bytes behind
      // it. The storage must therefore outlive every use of the texts.
      const auto* value = static_cast<const Object_ACL_T*>(storage);
      // Both texts lie inside the storage whose size the client gave.
      const char* end = static_cast<const char*>(storage) + size;
      EXPECT_LT(value->subjectName, end);
      // The subject's terminating NUL must be the last byte of the storage. This holds the size to
      // be exact: one byte too many fails here as surely as one too few.
      EXPECT_EQ(end, value->subjectName + std::string(value->subjectName).size() + 1);
      texts.push_back(std::to_string(value->privileges) + "#" + value->subjectName + "#" +
                      value->protectedAttrName);
      std::free(storage);
    }
    return texts;
  }
  // Follows one iteration to its end and joins the chunks in order; chunks receives the number of
  // successful reads.
  Texts ReadAll(const char* object, int* chunks) {
    Texts texts;
    std::int32_t handle = -1;
    *chunks = 0;
    do {
      NWDSCCODE ccode = ReadChunk(object, &handle);
      EXPECT_EQ(SUCCESSFUL, ccode);
      // A failed read need not set the handle to -1, so without this break the loop might not end.
      if (ccode != SUCCESSFUL) break;
      ++*chunks;
      for (std::string& text : DecodeChunk()) texts.push_back(std::move(text));
    } while (handle != -1);
    return texts;
  }

  Buf_T* outBuf = nullptr;
  Buf_T* wanted = nullptr;
};

TEST_F(ClientRead, GivesValuesInStoredOrderWithSubjectsRelativeToTheContext) {
  EntryId bob = tree.Id("cn=Bob,ou=East,ou=Sales,o=Acme");
  tree.AddAcl(bob, "[Entry Rights]", "cn=Admin,o=Acme", 31);
  tree.AddAcl(bob, "Full Name", "cn=Jane,ou=Sales,o=Acme", 3);
  tree.AddAcl(bob, "[SMS Rights]", "[Public]", 2);
  tree.AddAcl(bob, "Surname", "cn=Gone,ou=Sales,o=Acme", 1);
  tree.AddAcl(bob, "Title", "cn=Bob,o=Other", 7);
  int chunks = 0;
  // Seen from Sales.Acme, Admin lies one level up: the trailing dot drops Sales from the context
  // and leaves Acme, giving "Admin.". Bob in Other shares no part with the context, so his name
  // starts at the root with a leading dot. Gone has no entry in the tree, yet its value is listed
  // like the others, and [Public] stays as it is.
  EXPECT_EQ((Texts{"31#Admin.#[Entry Rights]", "3#Jane#Full Name", "2#[Public]#[SMS Rights]",
                   "1#Gone#Surname", "7#.Bob.Other#Title"}),
            ReadAll("Bob.East", &chunks));
  EXPECT_EQ(1, chunks);
  // The same value is read again with types, so a name worked out for the typeless read must not
  // be given. The trailing dot stays behind the typed name.
  SetTypeless(false);
  EXPECT_EQ("31#CN=Admin.#[Entry Rights]", ReadAll("Bob.East", &chunks).front());
}

// Neighbouring values with the same trustee could share one worked-out name. Jane and JANE differ
// only in case, so a comparison that ignores case would give the third value the spelling of the
// second. The [Public] value between the two JANE values checks that the name is also right after
// an interruption.
TEST_F(ClientRead, ValuesOfOneTrusteeSideBySideEachGiveItsNameAsSpelled) {
  EntryId bob = tree.Id("cn=Bob,ou=East,ou=Sales,o=Acme");
  tree.AddAcl(bob, "Full Name", "cn=Jane,ou=Sales,o=Acme", 3);
  tree.AddAcl(bob, "Title", "cn=Jane,ou=Sales,o=Acme", 4);
  tree.AddAcl(bob, "Surname", "cn=JANE,ou=Sales,o=Acme", 5);
  tree.AddAcl(bob, "[SMS Rights]", "[Public]", 2);
  tree.AddAcl(bob, "Description", "cn=JANE,ou=Sales,o=Acme", 6);
  tree.AddAcl(bob, "Location", "cn=Admin,o=Acme", 1);
  int chunks = 0;
  EXPECT_EQ((Texts{"3#Jane#Full Name", "4#Jane#Title", "5#JANE#Surname", "2#[Public]#[SMS Rights]",
                   "6#JANE#Description", "1#Admin.#Location"}),
            ReadAll("Bob.East", &chunks));
}

TEST_F(ClientRead, ValueTextsComeInTheClientsSpellingInStorageOfTheSizeGiven) {
  // Printable ASCII is given byte for byte; its edges and everything else are not. DecodeChunk
  // checks that each value fills the storage its size asked for.
  struct Case {
    const char* attribute;  // UTF-8
    const char* expected;   // code page 850
  };
  // Space and tilde are the first and last printable ASCII characters and pass unchanged. The
  // opening brace is printable too but starts an escape, so it is escaped itself. U+00E9 has the
  // code page 850 byte 0x82, while U+0416 has no place there and comes as an escape.
  const Case cases[] = {
      {" Full~Name ", " Full~Name "},
      {"Full{Name", "Full{U+007B}Name"},
      {"Full\tName", "Full{U+0009}Name"},
      {"Full\x7FName", "Full{U+007F}Name"},
      {"Caf\xC3\xA9", "Caf\x82"},
      {"\xD0\x96", "{U+0416}"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Each of those that are not plain, and letters beyond code page 850 whose low byte is
  // printable, at each place of a longer text.
  std::vector<std::string> texts;
  // 0x1F and 0x7F lie just outside printable ASCII. U+0120, U+017B, U+8041 and U+FF41 have the low
  // bytes 0x20, 0x7B, 0x41 and 0x41, so code that looked at the low byte alone would take them for
  // a space, a brace or the letter A.
  for (const char* odd : {"{", "\x1F", "\x7F", "\xC4\xA0", "\xC5\xBB", "\xC3\xA9",
                          "\xE8\x81\x81", "\xEF\xBD\x81"}) {
    // Nine letters have ten places to insert at, from before the first to behind the last, so the
    // eight odd characters make eighty texts.
    for (std::size_t at = 0; at <= 9; ++at) {
      std::string text = "abcdefghi";
      texts.push_back(text.insert(at, odd));
    }
  }
  // For these texts the expected spelling comes from Utf8ToClientText, so they check that values
  // agree with that function at every position. The spelling itself is pinned by the fixed cases
  // above.
  std::vector<std::string> shown;
  for (const std::string& text : texts) {
    std::string client;
    ASSERT_TRUE(Utf8ToClientText(text, &client));
    shown.push_back(client);
  }
  // The cases hold bare pointers into texts and shown. Both vectors are complete by now; adding to
  // either later could move its strings and leave the pointers dangling.
  for (std::size_t i = 0; i < texts.size(); ++i) all.push_back({texts[i].c_str(), shown[i].c_str()});
  EntryId jane = tree.Id("cn=Jane,ou=Sales,o=Acme");
  Texts expected;
  for (const Case& c : all) {
    // Each text is used twice, first as the protected attribute and then as the subject, because
    // the two lie at different places in a value's storage.
    tree.AddAcl(jane, c.attribute, "cn=Admin,o=Acme", 1);
    expected.push_back(std::string("1#Admin.#") + c.expected);
    // The same text as the subject's name, beside a plain attribute.
    tree.Add(std::string("cn=") + c.attribute + ",ou=Sales,o=Acme", "User");
    tree.AddAcl(jane, "Title", std::string("cn=") + c.attribute + ",ou=Sales,o=Acme", 2);
    expected.push_back(std::string("2#") + c.expected + "#Title");
  }
  int chunks = 0;
  EXPECT_EQ(expected, ReadAll("Jane", &chunks));
}

TEST_F(ClientRead, AHundredValuesComeInSeveralChunksWithNothingLost) {
  EntryId jane = tree.Id("cn=Jane,ou=Sales,o=Acme");
  Texts expected;
  for (int i = 0; i < 100; ++i) {
    // The long names make the values too large together for one result buffer. The running number
    // is both the privileges and part of the name, so a value lost, doubled or out of order at a
    // chunk's edge changes the list.
    std::string user = "Trustee With A Longer Name " + std::to_string(i);
    tree.Add("cn=" + user + ",ou=Sales,o=Acme", "User");
    tree.AddAcl(jane, "Telephone Number", "cn=" + user + ",ou=Sales,o=Acme",
                static_cast<std::uint32_t>(i));
    expected.push_back(std::to_string(i) + "#" + user + "#Telephone Number");
  }
  int chunks = 0;
  EXPECT_EQ(expected, ReadAll("Jane", &chunks));
  // At least three chunks are wanted, so that there is one which neither starts nor ends the
  // iteration.
  EXPECT_GT(chunks, 2);
}

// Removes values while they are still being listed. If a later chunk were taken from the live list
// by position, it would skip values: with ten read and removed, place ten of the shortened list
// holds what was value twenty.
TEST_F(ClientRead, AnIterationServesTheValuesAsTheyWereAtItsStart) {
  EntryId jane = tree.Id("cn=Jane,ou=Sales,o=Acme");
  for (int i = 0; i < 100; ++i) {
    tree.AddAcl(jane, "Title", "cn=Admin,o=Acme", static_cast<std::uint32_t>(i));
  }
  // The changes need a buffer of their own, since outBuf is still being decoded while they are
  // made.
  Buf_T* change = nullptr;
  ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &change));
  std::vector<std::uint32_t> seen;
  std::int32_t handle = -1;
  do {
    ASSERT_EQ(SUCCESSFUL, ReadChunk("Jane", &handle));
    std::uint32_t attrCount = 0;
    // Each chunk carries the attribute's header again, so count and name are read anew before its
    // values.
    ASSERT_EQ(SUCCESSFUL, NWDSGetAttrCount(context, outBuf, &attrCount));
    char attrName[MAX_SCHEMA_NAME_CHARS + 1] = {};
    std::uint32_t valCount = 0;
    std::uint32_t syntax = 0;
    ASSERT_EQ(SUCCESSFUL, NWDSGetAttrName(context, outBuf, attrName, &valCount, &syntax));
    for (std::uint32_t i = 0; i < valCount; ++i) {
      std::uint32_t size = 0;
      ASSERT_EQ(SUCCESSFUL, NWDSComputeAttrValSize(context, outBuf, syntax, &size));
      std::vector<char> storage(size);
      ASSERT_EQ(SUCCESSFUL, NWDSGetAttrVal(context, outBuf, syntax, storage.data()));
      Object_ACL_T value;
      // Only the structure is copied; its text pointers still lead into storage. That is why
      // storage lives until the value has been put into the change buffer below.
      std::memcpy(&value, storage.data(), sizeof value);
      seen.push_back(value.privileges);
      // Remove each value at once, as the removal of all trustees does.
      ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_MODIFY_ENTRY, change));
      ASSERT_EQ(SUCCESSFUL, NWDSPutChange(context, change, DS_REMOVE_VALUE, "ACL"));
      ASSERT_EQ(SUCCESSFUL, NWDSPutAttrVal(context, change, SYN_OBJECT_ACL, &value));
      ASSERT_EQ(SUCCESSFUL, NWDSModifyObject(context, "Jane", nullptr, 0, change));
    }
  } while (handle != -1);
  NWDSFreeBuf(change);
  ASSERT_EQ(100u, seen.size());
  // The privileges were given out as 0 to 99 in stored order, so each must equal its place in the
  // list.
  for (std::uint32_t i = 0; i < 100; ++i) EXPECT_EQ(i, seen[i]);
  EXPECT_TRUE(tree.entries[jane].acl.empty());
}

// Asking for a value's size may already decode it. The test leaves Jane's value at that stage,
// reads Bob's into the same buffer, and expects no trace of "1#Admin.#Title".
TEST_F(ClientRead, AValueLookedAtIsNeverGivenForTheNextReadIntoTheBuffer) {
  tree.AddAcl(tree.Id("cn=Jane,ou=Sales,o=Acme"), "Title", "cn=Admin,o=Acme", 1);
  tree.AddAcl(tree.Id("cn=Bob,ou=East,ou=Sales,o=Acme"), "Surname", "cn=Jane,ou=Sales,o=Acme", 2);
  std::int32_t handle = -1;
  ASSERT_EQ(SUCCESSFUL, ReadChunk("Jane", &handle));
  char attrName[MAX_SCHEMA_NAME_CHARS + 1] = {};
  std::uint32_t valCount = 0;
  std::uint32_t syntax = 0;
  ASSERT_EQ(SUCCESSFUL, NWDSGetAttrName(context, outBuf, attrName, &valCount, &syntax));
  // Only the size of Jane's value is asked; Bob's value then sits at the same place.
  std::uint32_t size = 0;
  ASSERT_EQ(SUCCESSFUL, NWDSComputeAttrValSize(context, outBuf, syntax, &size));
  // A handle of -1 starts a new iteration, here for another object but with the same result
  // buffer.
  handle = -1;
  ASSERT_EQ(SUCCESSFUL, ReadChunk("Bob.East", &handle));
  EXPECT_EQ((Texts{"2#Jane#Surname"}), DecodeChunk());
}

TEST_F(ClientRead, NamesReadBeforeAreReadAgainInANewContextAndFoundInTheTreeAsItIsNow) {
  Object_Info_T info{};
  // The second round asks for a name that was just resolved, so it may be answered from what the
  // first round left.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(SUCCESSFUL, NWDSReadObjectInfo(context, "Bob.East", nullptr, &info));
  }
  // Changes the entry in place, without any call of the client. The old name must fail at once and
  // the new one work, though the old one was found a moment ago.
  tree.entries[tree.Id("cn=Bob,ou=East,ou=Sales,o=Acme")].name.front().value = "Robert";
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, NWDSReadObjectInfo(context, "Bob.East", nullptr, &info));
  EXPECT_EQ(SUCCESSFUL, NWDSReadObjectInfo(context, "Robert.East", nullptr, &info));

  char canonical[MAX_DN_CHARS + 1] = {};
  // The trailing dot drops the leftmost part of the context. In Sales.Acme that leaves Acme and
  // gives CN=Admin.O=Acme; after the change to Acme nothing is left, so the same text becomes
  // CN=Admin alone.
  ASSERT_EQ(SUCCESSFUL, NWDSCanonicalizeName(context, "Admin.", canonical));
  EXPECT_STREQ("CN=Admin.O=Acme", canonical);
  EXPECT_EQ(SUCCESSFUL, NWDSReadObjectInfo(context, "Jane", nullptr, &info));
  SetNameContext("Acme");
  ASSERT_EQ(SUCCESSFUL, NWDSCanonicalizeName(context, "Admin.", canonical));
  EXPECT_STREQ("CN=Admin", canonical);
  // Jane resolved in the old context, but here the name means Jane.Acme, which does not exist.
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, NWDSReadObjectInfo(context, "Jane", nullptr, &info));
  EXPECT_EQ(SUCCESSFUL, NWDSReadObjectInfo(context, "Jane.Sales", nullptr, &info));
}

TEST_F(ClientRead, MissingObjectsAclsAndIterationsGiveCodes) {
  std::int32_t handle = -1;
  // An object without trustees gives a code, not an empty result, and the handle stays at -1 so
  // that the caller has nothing to continue.
  EXPECT_EQ(ERR_NO_SUCH_ATTRIBUTE, ReadChunk("Jane", &handle));
  EXPECT_EQ(-1, handle);
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, ReadChunk("Nobody", &handle));
  // [Public] can be the subject of a value but is no entry that can be read. The name after it is
  // refused for its empty middle part, before any question of whether it exists.
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, ReadChunk("[Public]", &handle));
  EXPECT_EQ(ERR_INVALID_NAME, ReadChunk("a..b", &handle));
  // No iteration has this number. Jane still has no ACL here, so the code also shows that the
  // handle is judged before the attribute.
  handle = 777;
  EXPECT_EQ(ERR_INVALID_ITERATION, ReadChunk("Jane", &handle));
  // Jane now has an ACL, so the code below can only come from the request asking for Surname.
  tree.AddAcl(tree.Id("cn=Jane,ou=Sales,o=Acme"), "Title", "cn=Admin,o=Acme", 1);
  Buf_T* other = nullptr;
  ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &other));
  ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_READ, other));
  ASSERT_EQ(SUCCESSFUL, NWDSPutAttrName(context, other, "Surname"));
  handle = -1;
  EXPECT_EQ(ERR_NO_SUCH_ATTRIBUTE,
            NWDSRead(context, "Jane", DS_ATTRIBUTE_VALUES, 0, other, &handle, outBuf));
  NWDSFreeBuf(other);
}

// Guards against reusing the parsed request when only the buffer is the same. Comparing the
// buffer's address or the length of its content would not do, as "ACM" shows.
TEST_F(ClientRead, AttributeNamesAreReadAgainWheneverTheRequestBytesChange) {
  tree.AddAcl(tree.Id("cn=Jane,ou=Sales,o=Acme"), "Title", "cn=Admin,o=Acme", 1);
  struct Case {
    const char* name;  // what the request buffer holds; null for a faulty one
    NWDSCCODE ccode;
  };
  // Each request follows one asking for the ACL in the same buffer; "ACM" has ACL's length.
  const Case cases[] = {
      {"ACM", ERR_NO_SUCH_ATTRIBUTE},
      {"Surname", ERR_NO_SUCH_ATTRIBUTE},
      {nullptr, ERR_BAD_VERB},
      {"acl", SUCCESSFUL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name == nullptr ? "faulty" : c.name);
    ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_READ, wanted));
    ASSERT_EQ(SUCCESSFUL, NWDSPutAttrName(context, wanted, "ACL"));
    std::int32_t handle = -1;
    // Reads with the ACL request first, so that whatever the client keeps of a request is in place
    // before the bytes change.
    ASSERT_EQ(SUCCESSFUL, ReadChunk("Jane", &handle));
    ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_READ, wanted));
    ASSERT_EQ(SUCCESSFUL, NWDSPutAttrName(context, wanted, c.name == nullptr ? "ACL" : c.name));
    // A faulty request: the same bytes but a count of two items.
    if (c.name == nullptr) wanted->bytes[8] = 2;
    EXPECT_EQ(c.ccode, ReadChunk("Jane", &handle));
    // The second read repeats the request unchanged, and its answer must be the same whether the
    // first one succeeded or failed. "acl" succeeds because attribute names are matched without
    // regard to case.
    EXPECT_EQ(c.ccode, ReadChunk("Jane", &handle));
  }
}

// Each call made too early, for another kind of result or with the wrong syntax must give a code.
// The refused calls leave the read position alone: the attribute name can still be fetched after
// the first two.
TEST_F(ClientRead, ResultsReadOutOfOrderGiveCodesNotGarbage) {
  tree.AddAcl(tree.Id("cn=Jane,ou=Sales,o=Acme"), "Title", "cn=Admin,o=Acme", 1);
  std::int32_t handle = -1;
  ASSERT_EQ(SUCCESSFUL, ReadChunk("Jane", &handle));
  std::uint32_t size = 0;
  EXPECT_EQ(ERR_BUFFER_EMPTY, NWDSComputeAttrValSize(context, outBuf, SYN_OBJECT_ACL, &size));
  std::uint32_t count = 0;
  EXPECT_EQ(ERR_BAD_VERB, NWDSGetObjectCount(context, outBuf, &count));
  char attrName[MAX_SCHEMA_NAME_CHARS + 1] = {};
  std::uint32_t valCount = 0;
  std::uint32_t syntax = 0;
  ASSERT_EQ(SUCCESSFUL, NWDSGetAttrName(context, outBuf, attrName, &valCount, &syntax));
  EXPECT_EQ(ERR_BAD_SYNTAX, NWDSComputeAttrValSize(context, outBuf, SYN_CLASS_NAME, &size));
  // The result holds a single attribute, so asking for a second name finds nothing more.
  EXPECT_EQ(ERR_BUFFER_EMPTY, NWDSGetAttrName(context, outBuf, attrName, &valCount, &syntax));
}

// The client over a tree file that cannot be written, so that no journal stands beside it and a
// new tree file put in its place is read at the next call after a pause.
class ClientReadOnFile : public testing::TreeFileClientTest {
 protected:
  // The marker lets a test put records between Admin and the group Sales. The place matters, since
  // of two entries with the same typeless name the earlier one keeps it. Admin's subjects are
  // Sales, Admin and Sales again, so a name returns after another has come between.
  static constexpr char kTree[] =
      "version: 1\n\n"
      "dn: o=Acme\nobjectClass: Organization\no: Acme\n\n"
      "dn: cn=Admin,o=Acme\nobjectClass: User\ncn: Admin\n"
      "ACL: 1#entry#cn=Sales,o=Acme#Title\n"
      "ACL: 2#entry#cn=Admin,o=Acme#Surname\n"
      "ACL: 3#entry#cn=Sales,o=Acme#Surname\n\n"
      "%s"
      "dn: cn=Sales,o=Acme\nobjectClass: groupOfNames\ncn: Sales\n";

  static std::string TreeText(const char* before) {
    std::string text = kTree;
    // Replaces the two characters of the marker and leaves the rest untouched; no format call is
    // involved, so percent signs in the records would have no meaning.
    text.replace(text.find("%s"), 2, before);
    return text;
  }
  void SetUp() override {
    // Puts the read-only file in place of the fixture's own before Open, since the client must
    // meet the tree as one it cannot write.
    WriteTree("");
    ASSERT_NO_FATAL_FAILURE(Open(file.Path(), "Acme"));
    ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &outBuf));
    ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &wanted));
    ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_READ, wanted));
    ASSERT_EQ(SUCCESSFUL, NWDSPutAttrName(context, wanted, "ACL"));
  }
  void TearDown() override {
    NWDSFreeBuf(outBuf);
    NWDSFreeBuf(wanted);
    TreeFileClientTest::TearDown();
  }
  // Puts a new read-only tree file in place, with the records of before ahead of the group's.
  void WriteTree(const char* before) {
    // The new text is written beside the tree and then renamed over it, so a reader finds either
    // the old file or the whole new one. Rename needs write permission for the directory only, so
    // it works though the file it replaces is read-only.
    file.Dir().Write("next.ldif", TreeText(before));
    ASSERT_EQ(0, chmod(file.Dir().File("next.ldif").c_str(), 0444));
    ASSERT_EQ(0, std::rename(file.Dir().File("next.ldif").c_str(), file.Path().c_str()));
  }
  // The subjects of Admin's values, and Admin's own name as the object info gives it.
  Texts Subjects(const char* admin = "Admin") {
    Texts texts;
    std::int32_t handle = -1;
    EXPECT_EQ(SUCCESSFUL,
              NWDSRead(context, admin, DS_ATTRIBUTE_VALUES, 0, wanted, &handle, outBuf));
    // All values must fit in one chunk, as no second read is made. Trees given to this helper need
    // to keep the values of one object few.
    EXPECT_EQ(-1, handle);
    std::uint32_t attrCount = 0;
    EXPECT_EQ(SUCCESSFUL, NWDSGetAttrCount(context, outBuf, &attrCount));
    char attrName[MAX_SCHEMA_NAME_CHARS + 1] = {};
    std::uint32_t valCount = 0;
    std::uint32_t syntax = 0;
    EXPECT_EQ(SUCCESSFUL, NWDSGetAttrName(context, outBuf, attrName, &valCount, &syntax));
    for (std::uint32_t i = 0; i < valCount; ++i) {
      std::uint32_t size = 0;
      EXPECT_EQ(SUCCESSFUL, NWDSComputeAttrValSize(context, outBuf, syntax, &size));
      std::vector<char> storage(size);
      EXPECT_EQ(SUCCESSFUL, NWDSGetAttrVal(context, outBuf, syntax, storage.data()));
      Object_ACL_T value;
      std::memcpy(&value, storage.data(), sizeof value);
      texts.push_back(value.subjectName);
    }
    char name[MAX_DN_CHARS + 1] = {};
    Object_Info_T info{};
    EXPECT_EQ(SUCCESSFUL, NWDSReadObjectInfo(context, admin, name, &info));
    // The object's own name comes last, behind its subjects: for Admin in the first tree the list
    // is Sales, Admin, Sales and then Admin.
    texts.push_back(name);
    return texts;
  }

  // The names a search of the context's subtree gives back.
  Texts Found() {
    Texts names;
    // The search has a result buffer of its own, so it leaves outBuf and the request alone between
    // two reads.
    Buf_T* result = nullptr;
    EXPECT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &result));
    std::int32_t handle = -1;
    do {
      EXPECT_EQ(SUCCESSFUL,
                NWDSSearch(context, "", DS_SEARCH_SUBTREE, 0, nullptr, DS_ATTRIBUTE_VALUES, 0,
                           nullptr, &handle, 0, nullptr, result));
      std::uint32_t count = 0;
      EXPECT_EQ(SUCCESSFUL, NWDSGetObjectCount(context, result, &count));
      for (std::uint32_t i = 0; i < count; ++i) {
        char name[MAX_DN_CHARS + 1] = {};
        EXPECT_EQ(SUCCESSFUL, NWDSGetObjectName(context, result, name, nullptr, nullptr));
        names.push_back(name);
      }
    } while (handle != -1);
    NWDSFreeBuf(result);
    return names;
  }

  testing::TreeFixture file{TreeText("")};
  Buf_T* outBuf = nullptr;
  Buf_T* wanted = nullptr;
};

TEST_F(ClientReadOnFile, NamesGivenBackFollowTheContextAndTheTreeAsItIsNow) {
  const Texts typeless{"Sales", "Admin", "Sales", "Admin"};
  EXPECT_EQ(typeless, Subjects());
  // The same read again, now with names the first one may have left behind.
  EXPECT_EQ(typeless, Subjects());
  SetFlags(0);
  EXPECT_EQ((Texts{"CN=Sales", "CN=Admin", "CN=Sales", "CN=Admin"}), Subjects());
  SetFlags(DCV_TYPELESS_NAMES);
  EXPECT_EQ(typeless, Subjects());
  // From the root the context adds nothing to a name, so each name is spelled in full and Admin
  // must be asked for as Admin.Acme.
  ASSERT_EQ(SUCCESSFUL, NWDSSetContext(context, DCK_NAME_CONTEXT, "[Root]"));
  EXPECT_EQ((Texts{"Sales.Acme", "Admin.Acme", "Sales.Acme", "Admin.Acme"}),
            Subjects("Admin.Acme"));
  ASSERT_EQ(SUCCESSFUL, NWDSSetContext(context, DCK_NAME_CONTEXT, "Acme"));
  EXPECT_EQ(typeless, Subjects());

  // Another tree file in place: a container Sales ahead of the group takes the typeless name,
  // and the group is given back with its types.
  AnnouncePause();
  WriteTree("dn: ou=Sales,o=Acme\nobjectClass: organizationalUnit\nou: Sales\n\n");
  EXPECT_EQ((Texts{"CN=Sales", "Admin", "CN=Sales", "Admin"}), Subjects());
  AnnouncePause();
  // With the container gone, "Sales" means the group again, and the types must go as promptly as
  // they came.
  WriteTree("");
  EXPECT_EQ(typeless, Subjects());
}

TEST_F(ClientReadOnFile, EachObjectsValuesGiveBackItsOwnNameAmongManyOthers) {
  // More subjects than are kept from one read to the next, each named by its own values.
  std::string records;
  for (int i = 0; i < 20; ++i) {
    const std::string name = "U" + std::to_string(i);
    // Each object names itself in its first and third value and Admin in the second, so U3 gives
    // U3, Admin, U3 and then U3 as its own name. A name kept for another object would stand out.
    records += "dn: cn=" + name + ",o=Acme\nobjectClass: User\ncn: " + name + "\nACL: 1#entry#cn=" +
               name + ",o=Acme#Title\nACL: 2#subtree#cn=Admin,o=Acme#Title\nACL: 4#entry#cn=" +
               name + ",o=Acme#Surname\n\n";
  }
  AnnouncePause();
  WriteTree(records.c_str());
  // A read of an object the old tree had too takes the new tree in.
  EXPECT_EQ((Texts{"Sales", "Admin", "Sales", "Admin"}), Subjects());
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 20; ++i) {
      // Seven and twenty have no common factor, so each round visits all twenty objects once, in
      // the order 0, 7, 14, 1 and so on. The second round starts one further.
      const std::string name = "U" + std::to_string((i * 7 + round) % 20);
      EXPECT_EQ((Texts{name, "Admin", name, name}), Subjects(name.c_str()));
    }
  }
}

TEST_F(ClientReadOnFile, NamesASearchGaveBackServeTheReadsOnlyOfTheTreeItSearched) {
  const Texts typeless{"Sales", "Admin", "Sales", "Admin"};
  // Only the group needs its type beside a container Sales; Admin has no rival and stays typeless.
  const Texts typed{"CN=Sales", "Admin", "CN=Sales", "Admin"};
  EXPECT_EQ((Texts{"Acme.", "Admin", "Sales"}), Found());
  EXPECT_EQ(typeless, Subjects());
  EXPECT_EQ((Texts{"Acme.", "Admin", "Sales"}), Found());
  AnnouncePause();
  WriteTree("dn: ou=Sales,o=Acme\nobjectClass: organizationalUnit\nou: Sales\n\n");
  EXPECT_EQ(typed, Subjects());
  // The search gives the names in file order: the container comes first and takes "Sales", and the
  // group follows as "CN=Sales". The base itself is "Acme.", where the dot drops the context's
  // only part.
  EXPECT_EQ((Texts{"Acme.", "Admin", "Sales", "CN=Sales"}), Found());
  EXPECT_EQ(typed, Subjects());
  AnnouncePause();
  WriteTree("");
  // No search has run over this tree. The typed name from the search before must not be served for
  // it.
  EXPECT_EQ(typeless, Subjects());
}

// Compares a read made without a search before it to the same read made after one. The search may
// leave names for the read to use, but they must not change what it gives back.
TEST_F(ClientReadOnFile, AnObjectsOwnNameIsGivenBackAsWithoutTheSearchBeforeIt) {
  // Each tree has an object whose values name it; in the second its dn is spelled otherwise than
  // the names of its parents spell them.
  const char* const trees[] = {
      "dn: cn=Self,o=Acme\nobjectClass: User\ncn: Self\nACL: 2#entry#cn=Self,o=Acme#Title\n"
      "ACL: 1#entry#cn=Admin,o=Acme#Title\n\n",
      "dn: cn=Self,O=ACME\nobjectClass: User\ncn: Self\nACL: 2#entry#cn=Self,O=ACME#Title\n"
      "ACL: 1#entry#cn=Admin,o=Acme#Title\n\n",
  };
  const std::uint32_t typeless = DCV_TYPELESS_NAMES;
  for (const char* tree : trees) {
    AnnouncePause();
    WriteTree(tree);
    // A read of an object the old tree had too takes the new tree in.
    Subjects();
    // The names are read with or without types, the search gave them back with or without.
    for (const std::uint32_t flags : {0u, typeless}) {
      // All four pairings are tried, since a name found with types must not slip into a typeless
      // read, nor the other way round.
      for (const std::uint32_t searched : {0u, typeless}) {
        SCOPED_TRACE(std::to_string(flags) + " after " + std::to_string(searched));
        const char* given = searched == 0 ? "CN=Self" : "Self";
        // Setting the flags forgets what the search gave back.
        SetFlags(flags);
        const Texts alone = Subjects(given);
        SetFlags(searched);
        const Texts found = Found();
        // Makes sure that the search did give back the very name the reads ask for; otherwise the
        // comparison below would prove nothing.
        ASSERT_NE(found.end(), std::find(found.begin(), found.end(), given));
        SetFlags(flags);
        EXPECT_EQ(alone, Subjects(given));
        // Here the flags are not set between search and read, so nothing is forgotten and the read
        // follows directly on what the search gave back.
        Found();
        EXPECT_EQ(alone, Subjects(given));
      }
    }
  }
}

TEST_F(ClientReadOnFile, AnObjectsOwnNameFoundBeforeTheTreeWasReadAnewIsWorkedOutAgain) {
  // This record and the one that replaces it differ only in the names Self and Else, which have
  // equal length. The new object therefore sits at the same place in the file as the old one.
  const char* self =
      "dn: cn=Self,o=Acme\nobjectClass: User\ncn: Self\nACL: 2#entry#cn=Self,o=Acme#Title\n\n";
  AnnouncePause();
  WriteTree(self);
  Subjects();
  const Texts found = Found();
  ASSERT_NE(found.end(), std::find(found.begin(), found.end(), "Self"));
  // The new tree holds another object where the search found this one.
  AnnouncePause();
  WriteTree(
      "dn: cn=Else,o=Acme\nobjectClass: User\ncn: Else\nACL: 2#entry#cn=Else,o=Acme#Title\n\n");
  // Whatever the read gives, it never names an object by the name found in the old tree.
  std::int32_t handle = -1;
  // Both outcomes are allowed: a code, as Self no longer exists, or the values of the object now
  // in its place. In the second case the subject must read Else.
  if (NWDSRead(context, "Self", DS_ATTRIBUTE_VALUES, 0, wanted, &handle, outBuf) != SUCCESSFUL) {
    return;
  }
  char attrName[MAX_SCHEMA_NAME_CHARS + 1] = {};
  std::uint32_t attrCount = 0;
  std::uint32_t valCount = 0;
  std::uint32_t syntax = 0;
  ASSERT_EQ(SUCCESSFUL, NWDSGetAttrCount(context, outBuf, &attrCount));
  ASSERT_EQ(SUCCESSFUL, NWDSGetAttrName(context, outBuf, attrName, &valCount, &syntax));
  ASSERT_EQ(1u, valCount);
  std::uint32_t size = 0;
  ASSERT_EQ(SUCCESSFUL, NWDSComputeAttrValSize(context, outBuf, syntax, &size));
  std::vector<char> storage(size);
  ASSERT_EQ(SUCCESSFUL, NWDSGetAttrVal(context, outBuf, syntax, storage.data()));
  Object_ACL_T value;
  std::memcpy(&value, storage.data(), sizeof value);
  EXPECT_STREQ("Else", value.subjectName);
}

TEST_F(ClientRead, ObjectInfoGivesTheBaseClass) {
  Object_Info_T info{};
  char name[MAX_DN_CHARS + 1] = {};
  ASSERT_EQ(SUCCESSFUL, NWDSReadObjectInfo(context, "Staff", name, &info));
  EXPECT_STREQ("Group", info.baseClass);
  EXPECT_STREQ("Staff", name);
  // The dot drops Sales from the context Sales.Acme, so the name means Sales.Acme itself. The null
  // for the name shows that a caller may ask for the info alone.
  ASSERT_EQ(SUCCESSFUL, NWDSReadObjectInfo(context, "Sales.", nullptr, &info));
  EXPECT_STREQ("Organizational Unit", info.baseClass);
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, NWDSReadObjectInfo(context, "Nobody", nullptr, &info));
}

}  // namespace
}  // namespace larkspur
