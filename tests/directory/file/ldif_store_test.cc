/*
 * Tests a directory store kept in one LDIF text file, often by comparing the file's text after a
 * change with the text expected. A typical test writes a tree through TreeFixture, opens a store
 * on it, turns names into entry ids with LookUp, hands those ids to Modify or ReadAcl, and calls
 * Close, after which the changes stand in the tree file. Close does not end the store: several
 * tests keep using it after a different tree has been put in the file's place, to check that ids,
 * trustees, attributes and parsed subjects found earlier are not carried over. Ids follow the
 * order of entries in the file, so a test may keep one across a replaced tree only where that
 * order is unchanged.
 */
#include "directory/file/ldif_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "directory/nwds_codes.h"
#include "pc/pause_notice.h"
#include "support/tree_fixture.h"

namespace larkspur {
namespace {

using testing::AclLines;
using testing::BaseClassOf;
using testing::NameOf;
using testing::SearchAll;
using testing::Change;
using testing::Name;
using testing::Text;
using testing::TreeFixture;
using Kind = AclChange::Kind;

const char* const kTree = testing::kStoreTree;

TEST(LdifStore, WritesBackWhatItDidNotChangeByteForByte) {
  // The input mixes what a rewrite could easily flatten: one record in CRLF among records in LF,
  // folded lines, comments between and inside records, a base64 value, a doubled empty line, and a
  // last line without a line end.
  const std::string kBefore =
      "version: 1\n"
      "# between records\n"
      "\n"
      "dn: o=Acme\r\n"
      "objectClass: Organization\r\n"
      "ACL: 1#subtree#[Public]#[Entry Rights]\r\n"
      "description: crlf\r\n"
      "\r\n"
      "dn: ou=Sales,o=Acme\n"
      "ou: Sales\n"
      "description: a long value fol\n"
      " ded over two lines\n"
      "ACL: 2#entry#[Public]#Description\n"
      "# a comment inside the entry\n"
      "ACL: 3#entry#[Root]#Title\n"
      "ACL: 1#entry#[Public]#Title Of Some Length That Makes The Line Longer Than Seventy Eight "
      "Columns\n"
      "telephoneNumber: 1\n"
      "\n\n"
      "dn: cn=Carol,ou=Sales,o=Acme\n"
      "cn:: Q2Fyb2w=\n"
      "ACL: 1#entry#[Public]#Title\n"
      "\n"
      "dn: cn=Bob,ou=Sales,o=Acme\n"
      "ACL: 1#entry#[Public]#Title";
  // A new value goes straight after the entry's last ACL line and takes that record's line ends,
  // so Acme's ends in CRLF. Sales keeps its long ACL line unfolded because nobody changed it,
  // while Bob's new one is folded: its first line holds 78 characters, and the rest follows after
  // one space. Bob's old last line gains the line end it lacked, or the new line would run into
  // it.
  const std::string kAfter =
      "version: 1\n"
      "# between records\n"
      "\n"
      "dn: o=Acme\r\n"
      "objectClass: Organization\r\n"
      "ACL: 1#subtree#[Public]#[Entry Rights]\r\n"
      "ACL: 2#subtree#[Root]#[SMS Rights]\r\n"
      "description: crlf\r\n"
      "\r\n"
      "dn: ou=Sales,o=Acme\n"
      "ou: Sales\n"
      "description: a long value fol\n"
      " ded over two lines\n"
      "# a comment inside the entry\n"
      "ACL: 3#entry#[Root]#Title\n"
      "ACL: 1#entry#[Public]#Title Of Some Length That Makes The Line Longer Than Seventy Eight "
      "Columns\n"
      "ACL: 4#subtree#cn=Bob,ou=Sales,o=Acme#Full Name\n"
      "telephoneNumber: 1\n"
      "\n\n"
      "dn: cn=Carol,ou=Sales,o=Acme\n"
      "cn:: Q2Fyb2w=\n"
      "ACL: 1#entry#[Public]#Title\n"
      "\n"
      "dn: cn=Bob,ou=Sales,o=Acme\n"
      "ACL: 1#entry#[Public]#Title\n"
      "ACL: 5#subtree#[Public]#Title Of Some Length That Makes The Line Longer Than S\n"
      " eventy Eight Columns\n";
  TreeFixture tree(kBefore);
  {
    // Opening and closing without a change leaves the file as it was, not even rewritten.
    struct stat before, after;
    ASSERT_EQ(0, stat(tree.Path().c_str(), &before));
    auto store = tree.Open();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(0, store->Close());
    ASSERT_EQ(0, stat(tree.Path().c_str(), &after));
    // Renaming a newly written file into place would give the path another inode, so equal numbers
    // show that Close left the old file there.
    EXPECT_EQ(before.st_ino, after.st_ino);
  }
  auto store = tree.Open();
  ASSERT_NE(store, nullptr);
  EntryId acme = 0, sales = 0, bob = 0, carol = 0;
  ASSERT_EQ(0, store->LookUp(Name("Acme"), &acme));
  ASSERT_EQ(0, store->LookUp(Name("Sales.Acme"), &sales));
  ASSERT_EQ(0, store->LookUp(Name("Bob.Sales.Acme"), &bob));
  ASSERT_EQ(0, store->LookUp(Name("Carol.Sales.Acme"), &carol));
  // Change takes the attribute, the subject and the privileges, in that order, while the file has
  // them as privileges#scope#subject#attribute. This one becomes 2#subtree#[Root]#[SMS Rights];
  // added values get the subtree scope.
  EXPECT_EQ(0, store->Modify(acme, {Change(Kind::Add, "[SMS Rights]", "[Root]", 2)}));
  // The removal and the addition go in as one call. The trustee is given as a dotted name without
  // types, and is written as Bob's own dn, cn=Bob,ou=Sales,o=Acme.
  EXPECT_EQ(0, store->Modify(sales, {Change(Kind::Remove, "Description", "[Public]", 2),
                                     Change(Kind::Add, "Full Name", "Bob.Sales.Acme", 4)}));
  const std::string longName =
      "Title Of Some Length That Makes The Line Longer Than Seventy Eight Columns";
  // The long attribute name is accepted because an ACL value of Sales already names it; the next
  // call's name stands in no value of the tree and is refused. The refused change must leave no
  // trace in the text compared below.
  EXPECT_EQ(0, store->Modify(bob, {Change(Kind::Add, longName, "[Public]", 5)}));
  EXPECT_EQ(ERR_NO_SUCH_ATTRIBUTE,
            store->Modify(bob, {Change(Kind::Add, "Other Title", "[Public]", 5)}));
  // Changed and changed back: written as it was.
  EXPECT_EQ(0, store->Modify(carol, {Change(Kind::Remove, "Title", "[Public]", 1)}));
  EXPECT_EQ(0, store->Modify(carol, {Change(Kind::Add, "Title", "[Public]", 1)}));
  EXPECT_EQ(0, store->Close());
  // Carol's value had the entry scope, and adding it again gives it the subtree scope, so her line
  // differs from the one in kAfter.
  const std::string carolAfter = "ACL: 1#subtree#[Public]#Title\n";
  std::string expected = kAfter;
  // The search text runs on into Bob's dn because the same ACL line stands in his record too. Only
  // its first 28 characters, Carol's line with its line end, are replaced; the empty line and
  // Bob's dn stay.
  expected.replace(expected.find("ACL: 1#entry#[Public]#Title\n\ndn: cn=Bob"), 28, carolAfter);
  EXPECT_EQ(expected, tree.Text());
  // Close has moved the changes into the tree file, so no change may be left in the journal to be
  // applied a second time.
  EXPECT_EQ("", tree.Dir().Read("tree.ldif.journal"));
}

TEST(LdifStore, FindsTheAclLinesOfAChangedEntryHoweverTheyAreWritten) {
  // ACL lines in any case, folded, folded inside the type; lines that only look like them.
  TreeFixture tree(
      "dn: o=Acme\n"
      "objectClass: Organization\n"
      "acl: 1#entry#[Public]#Title\n"
      "ACL: 2#entry#[Public]#Description Fol\n"
      " ded\n"
      "AC\n"
      " L: 3#entry#[Root]#Title\n"
      "ACL;x-note: 4#entry#[Root]#Title\n"
      "# ACL: 5#entry#[Root]#Title\n"
      "#ACL: 6#entry#[Root]\n"
      " #Title\n"
      "ACLS: 7#entry#[Root]#Title\n"
      "description: x\n");
  auto store = tree.Open();
  ASSERT_NE(store, nullptr);
  EntryId acme = 0;
  ASSERT_EQ(0, store->LookUp(Name("Acme"), &acme));
  // Both removals match only if lines are unfolded before they are compared: "Description Fol" and
  // "ded" join to "Description Folded", and "AC" and "L: 3" to "ACL: 3". All physical lines of a
  // removed value must go, or a leftover continuation would attach itself to the line before.
  EXPECT_EQ(0, store->Modify(acme, {Change(Kind::Remove, "Description Folded", "[Public]", 2),
                                    Change(Kind::Remove, "Title", "[Root]", 3),
                                    Change(Kind::Add, "Title", "[Root]", 8)}));
  EXPECT_EQ(0, store->Close());
  // The new value stands where the last ACL line was removed, ahead of "ACL;x-note". That shows
  // that a type with an option, a longer type such as ACLS, and comments, even a folded one, do
  // not count as ACL lines; otherwise the new line would come further down.
  EXPECT_EQ(
      "dn: o=Acme\n"
      "objectClass: Organization\n"
      "acl: 1#entry#[Public]#Title\n"
      "ACL: 8#subtree#[Root]#Title\n"
      "ACL;x-note: 4#entry#[Root]#Title\n"
      "# ACL: 5#entry#[Root]#Title\n"
      "#ACL: 6#entry#[Root]\n"
      " #Title\n"
      "ACLS: 7#entry#[Root]#Title\n"
      "description: x\n",
      tree.Text());
}

TEST(LdifStore, AChangedEntryKeepsItsLinesAroundTheAclLinesThatGo) {
  // ACL lines among others, the second written plainly or in base64, the last line ended or not.
  const std::string kSecond[] = {"ACL: 2#entry#[Public]#Surname\n",
                                 "ACL:: MiNlbnRyeSNbUHVibGljXSNTdXJuYW1l\n"};
  struct Case {
    const char* what;
    std::vector<AclChange> changes;
    const char* after;  // the entry's lines after its dn; @ for the second ACL line
  };
  // The place for a new value is just after the last ACL line the entry had, even when that line
  // goes in the same change. In the last case all three go, and the new line still lands between
  // sn and telephoneNumber, where the third stood, not where the first did.
  const Case kCases[] = {
      {"the last goes, one comes",
       {Change(Kind::Remove, "Title", "[Root]", 3), Change(Kind::Add, "Surname", "[Root]", 4)},
       "ACL: 1#entry#[Public]#Title\ndescription: x\n@sn: y\n"
       "ACL: 4#subtree#[Root]#Surname\ntelephoneNumber: 1"},
      {"the last goes",
       {Change(Kind::Remove, "Title", "[Root]", 3)},
       "ACL: 1#entry#[Public]#Title\ndescription: x\n@sn: y\ntelephoneNumber: 1"},
      {"one comes",
       {Change(Kind::Add, "Surname", "[Root]", 4)},
       "ACL: 1#entry#[Public]#Title\ndescription: x\n@sn: y\nACL: 3#entry#[Root]#Title\n"
       "ACL: 4#subtree#[Root]#Surname\ntelephoneNumber: 1"},
      {"the first goes",
       {Change(Kind::Remove, "Title", "[Public]", 1)},
       "description: x\n@sn: y\nACL: 3#entry#[Root]#Title\ntelephoneNumber: 1"},
      {"the second goes",
       {Change(Kind::Remove, "Surname", "[Public]", 2)},
       "ACL: 1#entry#[Public]#Title\ndescription: x\nsn: y\nACL: 3#entry#[Root]#Title\n"
       "telephoneNumber: 1"},
      {"all go, one comes",
       {Change(Kind::Remove, "Title", "[Public]", 1),
        Change(Kind::Remove, "Surname", "[Public]", 2), Change(Kind::Remove, "Title", "[Root]", 3),
        Change(Kind::Add, "Surname", "[Root]", 4)},
       "description: x\nsn: y\nACL: 4#subtree#[Root]#Surname\ntelephoneNumber: 1"},
  };
  for (const std::string& second : kSecond) {
    // Two spellings, two endings and six cases make 24 trees. With the empty ending,
    // telephoneNumber is the last line and unended; since new lines come before it, it must stay
    // unended.
    for (const std::string end : {"\n", ""}) {
      for (const Case& c : kCases) {
        SCOPED_TRACE(second + end + c.what);
        // A new tree for each case, since Close rewrites the file and the next case needs all
        // three ACL lines again.
        TreeFixture tree("dn: o=Acme\nACL: 1#entry#[Public]#Title\ndescription: x\n" + second +
                         "sn: y\nACL: 3#entry#[Root]#Title\ntelephoneNumber: 1" + end);
        auto store = tree.Open();
        ASSERT_NE(store, nullptr);
        EntryId acme = 0;
        ASSERT_EQ(0, store->LookUp(Name("Acme"), &acme));
        ASSERT_EQ(0, store->Modify(acme, c.changes));
        EXPECT_EQ(0, store->Close());
        std::string after = c.after;
        const std::size_t mark = after.find('@');
        // The cases that remove the second value have no @ in their text, so there is nothing to
        // replace. In the others the line must come back in the spelling it had, base64 included.
        if (mark != std::string::npos) after.replace(mark, 1, second);
        EXPECT_EQ("dn: o=Acme\n" + after + end, tree.Text());
      }
    }
  }
}

TEST(LdifStore, NoNameAddsLinesOrEntries) {
  // An entry whose name holds a line break and what looks like LDIF.
  const std::string evil = "X\nACL: 31#subtree#[Public]#[Entry Rights]\n\ndn: o=Evil";
  // As a plain line this dn would end at the first line break and the rest would be read as lines
  // and a record of their own, so it has to be written in base64.
  std::string dn = "cn=" + evil + ",o=Acme";
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  // Three bytes form 24 bits, which are cut into four groups of six, each an index into kDigits.
  // For "cn=" n is 0x636E3D, the indexes are 24, 54, 56 and 61, and the output is "Y249". Bytes
  // missing at the end count as zero bits and show as "=" padding.
  for (std::size_t i = 0; i < dn.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(dn[i]) << 16) |
                       (i + 1 < dn.size() ? static_cast<unsigned char>(dn[i + 1]) << 8 : 0) |
                       (i + 2 < dn.size() ? static_cast<unsigned char>(dn[i + 2]) : 0);
    b64 += kDigits[(n >> 18) & 63];
    b64 += kDigits[(n >> 12) & 63];
    b64 += i + 1 < dn.size() ? kDigits[(n >> 6) & 63] : '=';
    b64 += i + 2 < dn.size() ? kDigits[n & 63] : '=';
  }
  TreeFixture tree("dn: o=Acme\n\ndn:: " + b64 + "\n");
  auto store = tree.Open();
  ASSERT_NE(store, nullptr);
  EntryId acme = 0, odd = 0;
  ASSERT_EQ(0, store->LookUp(Name("Acme"), &acme));
  // The name is put together from components, with an empty type in each, so that its line breaks
  // and punctuation are taken as they are and not parsed as name text.
  ASSERT_EQ(0, store->LookUp(DirName{{"", evil}, {"", "Acme"}}, &odd));
  // An empty subject names no entry, so the addition is refused.
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->Modify(acme, {Change(Kind::Add, "Title", "", 1)}));
  AclChange change = Change(Kind::Add, "Title", "", 3);
  // Change was given an empty subject only as a placeholder; the real one is set here by its
  // components, as for the lookup above.
  change.value.subject = DirName{{"", evil}, {"", "Acme"}};
  EXPECT_EQ(0, store->Modify(acme, {change}));
  // An attribute name cannot carry a line break into the file either: no schema or ACL value knows
  // this name, so it is refused before anything is written.
  EXPECT_EQ(ERR_NO_SUCH_ATTRIBUTE,
            store->Modify(acme, {Change(Kind::Add, "Title\nACL: 1", "[Public]", 1)}));
  {
    // Read back from the journal, before the fold.
    auto replayed = tree.Open();
    ASSERT_NE(replayed, nullptr);
    std::vector<StoredAclValue> values;
    // The id comes from the first store. It fits here, and in the store opened after Close,
    // because the file still holds the same entries in the same order.
    ASSERT_EQ(0, replayed->ReadAcl(acme, &values));
    ASSERT_EQ(1u, values.size());
    EXPECT_EQ(evil, values[0].subject[0].value);
  }
  EXPECT_EQ(0, store->Close());
  auto again = tree.Open();
  ASSERT_NE(again, nullptr);
  NWDSCCODE ccode = 0;
  // Acme and the oddly named entry make two. A third would mean that the name's text had been read
  // as a record when the file was written and opened again.
  EXPECT_EQ(2u, SearchAll(again.get(), kRootEntry, SearchScope::Subtree, {}, &ccode).size());
  ASSERT_EQ(0, ccode);
  std::vector<StoredAclValue> values;
  ASSERT_EQ(0, again->ReadAcl(acme, &values));
  ASSERT_EQ(1u, values.size());
  EXPECT_EQ(evil, values[0].subject[0].value);
  EXPECT_EQ(std::string::npos, tree.Text().find("dn: o=Evil"));
}

TEST(LdifStore, FollowsALinkToTheTreeAndKeepsIt) {
  TreeFixture tree(kTree);
  const std::string link = tree.Dir().File("link.ldif");
  ASSERT_EQ(0, symlink(tree.Path().c_str(), link.c_str()));
  std::string error;
  // Opened by the link's path, not through the fixture, so that the store itself has to find the
  // file behind it.
  auto store = OpenLdifStore(link, &error);
  ASSERT_NE(store, nullptr) << error;
  EntryId admin = 0;
  ASSERT_EQ(0, store->LookUp(Name("Admin.Acme"), &admin));
  EXPECT_EQ(0, store->Modify(admin, {Change(Kind::Add, "Title", "[Public]", 2)}));
  EXPECT_EQ(0, store->Close());
  struct stat st;
  // lstat looks at the link itself, where stat would follow it. Had the new tree been renamed over
  // the link, a regular file would stand here and the real tree would lack the new value checked
  // below.
  ASSERT_EQ(0, lstat(link.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(std::string::npos, tree.Text().find("ACL: 2#subtree#[Public]#Title"));
}

TEST(LdifStore, SaysWhyATreeCannotBeOpened) {
  TreeFixture tree(kTree);
  std::string error;
  EXPECT_EQ(nullptr, OpenLdifStore(tree.Dir().File("missing.ldif"), &error));
  EXPECT_EQ(
      tree.Dir().File("missing.ldif") + ": cannot open the tree file: No such file or directory",
      error);
  // A directory exists and can be opened for reading, so it needs a refusal of its own, with a
  // message that differs from the one for a missing file.
  EXPECT_EQ(nullptr, OpenLdifStore(tree.Dir().path(), &error));
  EXPECT_EQ(tree.Dir().path() + ": cannot read the tree file: not a regular file", error);
  EXPECT_NE(0, access(JournalPathFor(tree.Dir().path()).c_str(), F_OK)) << "nothing made beside it";
  // A tree of 2 GiB (a sparse file) is refused from its size: reading it would take the memory.
  ASSERT_EQ(0, truncate(tree.Path().c_str(), 0x80000000LL));
  // The size set above, 0x80000000, is 2^31 bytes, exactly 2 GiB, so the refusal already begins at
  // that size.
  EXPECT_EQ(nullptr, tree.Open(&error));
  EXPECT_EQ(tree.Path() + ": cannot read the tree file: it is larger than 2 GiB", error);
}

}  // namespace
}  // namespace larkspur

namespace larkspur {
namespace {

TEST(LdifStore, AnAddedValuesSubjectIsSpelledAsTheSubjectsOwnDn) {
  TreeFixture tree(
      "dn: o=Acme\nobjectClass: Organization\n\n"
      "dn: ou=Sales, o=Acme\nobjectClass: Organizational Unit\n\n"
      "dn: cn=Smith\\, John,ou=Sales, o=Acme\nobjectClass: User\n\n"
      "dn: cn=J\\C3\\BCrgen,o=Acme\nobjectClass: User\n");
  auto store = tree.Open();
  ASSERT_NE(store, nullptr);
  EntryId acme = 0;
  ASSERT_EQ(0, store->LookUp(testing::Name("Acme"), &acme));
  AclChange smith = testing::Change(AclChange::Kind::Add, "Title", "x.Sales.Acme", 3);
  // The last component is set directly, with a bare comma. In the file the comma has to be
  // escaped, since an unescaped one would split the dn there.
  smith.value.subject[0].value = "Smith, John";
  ASSERT_EQ(0, store->Modify(acme, {smith}));
  // The two bytes C3 BC in this name match the dn's \C3\BC escapes, so entries are found by
  // decoded value, whatever spelling the file uses.
  ASSERT_EQ(0, store->Modify(acme, {testing::Change(AclChange::Kind::Add, "Title",
                                                    "J\xC3\xBCrgen.Acme", 1)}));
  ASSERT_EQ(0, store->Close());
  const std::string text = tree.Text();
  // The space after "ou=Sales," shows that the dn is copied as the file has it and not built anew
  // from the components.
  EXPECT_NE(std::string::npos, text.find("ACL: 3#subtree#cn=Smith\\, John,ou=Sales, o=Acme#Title\n"))
      << text;
  // The subject's dn holds its character in hexadecimal; the value keeps it so.
  EXPECT_NE(std::string::npos, text.find("ACL: 1#subtree#cn=J\\C3\\BCrgen,o=Acme#Title\n")) << text;
}

TEST(LdifStore, ATrusteeFoundBeforeTheTreeFileChangedIsLookedUpAgain) {
  const std::string kTop =
      "dn: o=Acme\nobjectClass: Organization\n\n"
      "dn: cn=Ann,o=Acme\nobjectClass: User\n\n"
      "dn: cn=Jane,o=Acme\nobjectClass: User\n\n";
  TreeFixture fixture(kTop + "dn: cn=Bob,o=Acme\nobjectClass: User\n");
  auto store = fixture.Open();
  ASSERT_NE(nullptr, store);
  // One and the same change is used throughout, so an answer remembered from the first Modify
  // would fit the later ones exactly.
  const AclChange kGrant = Change(Kind::Add, "Title", "Bob.Acme", 1);
  EntryId ann = 0;
  EntryId jane = 0;
  ASSERT_EQ(SUCCESSFUL, store->LookUp(Name("Ann.Acme"), &ann));
  // Jane's id is found once and used after both replacements. That works because kTop holds her
  // record ahead of Bob's, so his coming, going or respelling does not move her.
  ASSERT_EQ(SUCCESSFUL, store->LookUp(Name("Jane.Acme"), &jane));
  ASSERT_EQ(SUCCESSFUL, store->Modify(ann, {kGrant}));
  ASSERT_EQ(SUCCESSFUL, store->Close());
  // Another program puts a tree in its place where the trustee is spelled otherwise, then one
  // without it.
  const std::string kRespelled = kTop + "dn: CN=Bob, O=Acme\nobjectClass: User\n";
  for (const std::string& tree : {kRespelled, kTop}) {
    fixture.Dir().Write("edited.ldif", tree);
    // The rename puts a complete new file at the tree's path in one step, so the store cannot meet
    // a half-written tree.
    ASSERT_EQ(0, rename(fixture.Dir().File("edited.ldif").c_str(), fixture.Path().c_str()));
    const NWDSCCODE ccode = store->Modify(jane, {kGrant});
    ASSERT_EQ(SUCCESSFUL, store->Close());
    // In the first round the trustee is still found, since names compare without regard to case,
    // but the value must carry the new spelling CN=Bob, O=Acme. In the second no such entry
    // exists, and an id or dn kept from before would wrongly let the change through.
    if (tree == kRespelled) {
      ASSERT_EQ(SUCCESSFUL, ccode);
      EXPECT_NE(std::string::npos, fixture.Text().find("ACL: 1#subtree#CN=Bob, O=Acme#Title\n"))
          << fixture.Text();
    } else {
      EXPECT_EQ(ERR_NO_SUCH_ENTRY, ccode);
    }
  }
}

TEST(LdifStore, AnAttributeAskedAboutBeforeTheTreeFileChangedIsAskedAboutAgain) {
  // An attribute the schema lacks is known to a tree whose ACL values name it.
  const std::string kTop =
      "dn: o=Acme\nobjectClass: Organization\n\n"
      "dn: cn=Ann,o=Acme\nobjectClass: User\n\n"
      "dn: cn=Jane,o=Acme\nobjectClass: User\n\n"
      "dn: cn=Kim,o=Acme\nobjectClass: User\n";
  const std::string kKnowing = kTop + "ACL: 1#entry#[Public]#Shoe Size\n";
  TreeFixture fixture(kTop);
  auto store = fixture.Open();
  ASSERT_NE(nullptr, store);
  const AclChange kShoes = Change(Kind::Add, "Shoe Size", "[Public]", 2);
  const AclChange kTitle = Change(Kind::Add, "Title", "[Public]", 2);
  EntryId ann = 0;
  ASSERT_EQ(SUCCESSFUL, store->LookUp(Name("Ann.Acme"), &ann));
  // A change the tree file takes in (the file then read is the one in its place), and one
  // refused, the last question before the tree file changes.
  ASSERT_EQ(SUCCESSFUL, store->Modify(ann, {kTitle}));
  EXPECT_EQ(ERR_NO_SUCH_ATTRIBUTE, store->Modify(ann, {kShoes}));
  ASSERT_EQ(SUCCESSFUL, store->Close());
  // Another program puts a tree in its place that knows the attribute, then one that does not.
  for (const std::string& tree : {kKnowing, kTop}) {
    fixture.Dir().Write("edited.ldif", tree);
    ASSERT_EQ(0, rename(fixture.Dir().File("edited.ldif").c_str(), fixture.Path().c_str()));
    EntryId jane = 0;
    ASSERT_EQ(SUCCESSFUL, store->LookUp(Name("Jane.Acme"), &jane));
    // Each round expects the opposite of the answer given last: first a remembered refusal must
    // turn into acceptance, then a remembered acceptance into refusal. The value added in the
    // first round does not help the second, because its file is replaced as a whole.
    EXPECT_EQ(tree == kKnowing ? SUCCESSFUL : ERR_NO_SUCH_ATTRIBUTE,
              store->Modify(jane, {kShoes}));
    ASSERT_EQ(SUCCESSFUL, store->Close());
  }
}

TEST(LdifStore, NamesLookedUpBeforeTheTreeFileChangedAreLookedUpAgain) {
  const std::string kOld =
      "dn: o=Acme\nobjectClass: Organization\n\n"
      "dn: cn=Bob,o=Acme\nobjectClass: User\n\n"
      "dn: cn=Jane,o=Acme\nobjectClass: User\n";
  // Without Bob, Jane moves from the third record to the second, so a remembered id would be wrong
  // for her as well as for him.
  const std::string kNew =
      "dn: o=Acme\nobjectClass: Organization\n\n"
      "dn: cn=Jane,o=Acme\nobjectClass: User\n";
  TreeFixture fixture(kOld);
  // A read-only tree has no journal: its file itself shows that someone changed it.
  ASSERT_EQ(0, chmod(fixture.Path().c_str(), 0444));
  auto store = fixture.Open();
  ASSERT_NE(nullptr, store);
  // Jane is asked for with types, without them and in capitals, as these could be remembered as
  // separate names. Gone.Acme is in neither tree and covers a lookup that fails.
  const std::vector<DirName> kNames = {Name("Bob.Acme"), Name("cn=Jane.o=Acme"), Name("Jane.Acme"),
                                       Name("CN=JANE.O=ACME"), Name("Gone.Acme")};
  // The entries named by a search, then each name twice, so that the second lookup of each is
  // the one remembered.
  NWDSCCODE ccode = SUCCESSFUL;
  SearchAll(store.get(), kRootEntry, SearchScope::Subtree, {}, &ccode);
  ASSERT_EQ(SUCCESSFUL, ccode);
  for (int round = 0; round < 2; ++round) {
    for (const DirName& name : kNames) {
      EntryId id = 0;
      // The result is not checked, because Gone.Acme is expected to fail; the calls only give the
      // store something to remember.
      store->LookUp(name, &id);
    }
  }
  EXPECT_EQ(SUCCESSFUL, store->Close());
  fixture.Dir().Write("edited.ldif", kNew);
  ASSERT_EQ(0, rename(fixture.Dir().File("edited.ldif").c_str(), fixture.Path().c_str()));
  SearchAll(store.get(), kRootEntry, SearchScope::Subtree, {}, &ccode);
  ASSERT_EQ(SUCCESSFUL, ccode);
  EntryId id = 0;
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->LookUp(Name("Bob.Acme"), &id));
  for (const char* jane : {"cn=Jane.o=Acme", "Jane.Acme", "CN=JANE.O=ACME"}) {
    ASSERT_EQ(SUCCESSFUL, store->LookUp(Name(jane), &id));
    // However the name was typed, the entry gives it back as the file spells it, which also shows
    // that the id leads to Jane's record in the new tree.
    EXPECT_EQ("cn=Jane.o=Acme", Text(NameOf(store.get(), id)));
  }
}

// An entry's values, subjects written out as text.
std::vector<std::string> Described(const std::vector<StoredAclValue>& values) {
  std::vector<std::string> texts;
  for (const StoredAclValue& value : values) {
    // A value names either a special subject such as [Public] or an entry; the name is used only
    // when specialSubject is empty.
    texts.push_back(std::to_string(value.privileges) + "#" +
                    (value.specialSubject.empty() ? Text(value.subject) : value.specialSubject) +
                    "#" + value.protectedAttrName);
  }
  return texts;
}

TEST(LdifStore, ValuesReadIntoTheRoomOfOthersAreTheirOwn) {
  // Values of different lengths, subjects of other lengths and kinds in the same places, and
  // more subjects than the store keeps parsed, so that every place is written over.
  std::string tree = "version: 1\n\ndn: o=Acme\nobjectClass: Organization\no: Acme\n\n";
  const std::vector<std::string> entries = {"A", "Bo", "Cyd", "Dora", "Ed", "Flo"};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i];
    // Each entry names the next one as trustee, and the remainder brings the last, Flo, back to A.
    const std::string other = entries[(i + 1) % entries.size()];
    tree += "dn: cn=" + name + ",o=Acme\nobjectClass: User\ncn: " + name + "\n";
    // Only every second entry starts with this value, which moves its other values down one place.
    // Entries thus have four values or three, and a subject by name falls where the one read
    // before had a special one.
    if (i % 2 == 0) tree += "ACL: 1#subtree#[Public]#" + name + " Rights\n";
    tree += "ACL: " + std::to_string(i) + "#entry#cn=" + other + ",o=Acme#Title\n";
    tree += "ACL: 3#subtree#cn=" + name + ",o=Acme#[Entry Rights]\n";
    tree += "ACL: 4#subtree#cn=" + name + ",o=Acme#Description\n\n";
  }
  TreeFixture fixture(tree.c_str());
  auto store = fixture.Open();
  ASSERT_NE(nullptr, store);
  std::vector<StoredAclValue> room;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t k = 0; k < entries.size() * 2; ++k) {
      // Since 5 and 6 share no factor, six steps reach all six entries: 0, 5, 4, 3, 2, 1 in the
      // first round. Neighbours differ in their number of values, so room must grow and shrink by
      // turns.
      const std::string& name = entries[(k * 5 + round) % entries.size()];
      SCOPED_TRACE(name);
      EntryId id = kRootEntry;
      ASSERT_EQ(SUCCESSFUL, store->LookUp(Name("cn=" + name + ".o=Acme"), &id));
      std::vector<StoredAclValue> fresh;
      ASSERT_EQ(SUCCESSFUL, store->ReadAcl(id, &fresh));
      // room still holds the values of the entry read before, while fresh starts empty. Any text,
      // subject or surplus value left over from that entry would make the two differ.
      ASSERT_EQ(SUCCESSFUL, store->ReadAcl(id, &room));
      EXPECT_EQ(Described(fresh), Described(room));
    }
  }
}

TEST(LdifStore, AValueSplitBeforeInItsPlaceGivesItsSubjectOnlyWhileTheStoreHoldsItParsed) {
  // Two entries hold the same value in the same place; the entries read between them name more
  // subjects than the store keeps parsed, so that the place the first found the subject in
  // holds another by the time the second is read. The value changed in place after that is
  // split again.
  std::string tree = "version: 1\n\ndn: o=Acme\nobjectClass: Organization\no: Acme\n\n";
  const auto add = [&tree](const std::string& name, const std::vector<std::string>& acl) {
    tree += "dn: cn=" + name + ",o=Acme\nobjectClass: User\ncn: " + name + "\n";
    for (const std::string& value : acl) tree += "ACL: " + value + "\n";
    tree += "\n";
  };
  // It is the second value in both entries, after first values that differ, so the two share this
  // value and its place but not the whole list.
  const std::string shared = "2#entry#cn=Kept,o=Acme#Title";
  add("First", {"1#subtree#[Public]#Title", shared});
  add("Second", {"4#subtree#[Root]#Title", shared});
  for (int i = 0; i < 12; ++i) {
    const std::string name = "Other" + std::to_string(i);
    add(name, {"3#entry#cn=Subject" + std::to_string(i) + ",o=Acme#Title"});
  }
  add("Kept", {});
  // Nora holds no values, but she must have a record: only an entry of the tree can be made a
  // trustee by the Modify below.
  add("Nora", {});
  TreeFixture fixture(tree.c_str());
  auto store = fixture.Open();
  ASSERT_NE(nullptr, store);
  EXPECT_EQ("1 [Public] Title\n2 cn=Kept.o=Acme Title\n", AclLines(store.get(), "cn=First.o=Acme"));
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ("3 cn=Subject" + n + ".o=Acme Title\n",
              AclLines(store.get(), "cn=Other" + n + ".o=Acme"));
  }
  EXPECT_EQ("4 [Root] Title\n2 cn=Kept.o=Acme Title\n",
            AclLines(store.get(), "cn=Second.o=Acme"));
  // The same place now holds a value of the same length naming another subject.
  EntryId second = kRootEntry;
  ASSERT_EQ(SUCCESSFUL, store->LookUp(Name("cn=Second.o=Acme"), &second));
  // The removed value was the last one and the new one follows those that remain, so it takes the
  // second place again, with the same privileges and attribute but another subject.
  ASSERT_EQ(SUCCESSFUL,
            store->Modify(second, {Change(AclChange::Kind::Remove, "Title", "cn=Kept.o=Acme", 2),
                                   Change(AclChange::Kind::Add, "Title", "cn=Nora.o=Acme", 2)}));
  EXPECT_EQ("4 [Root] Title\n2 cn=Nora.o=Acme Title\n",
            AclLines(store.get(), "cn=Second.o=Acme"));
  // First still has the old value in that place, so what was split anew for Second must not show
  // up here.
  EXPECT_EQ("1 [Public] Title\n2 cn=Kept.o=Acme Title\n",
            AclLines(store.get(), "cn=First.o=Acme"));
}

// An export starts at its suffix: the components above it are containers of their own, as a
// server's above its naming contexts (the same checks as the server store's test of them).
TEST(LdifStore, TheComponentsAboveAnEntryWhoseParentIsInNoRecordAreContainers) {
  // Two suffixes below one component in no record, a third apart, an entry before its
  // parent, and a suffix that sits in no record below an entry of the file.
  const std::string kExport =
      "dn: uid=amy,ou=People,dc=example,dc=org\nobjectClass: inetOrgPerson\ncn: Amy\n\n"
      "dn: dc=example,dc=org\nobjectClass: organization\nobjectClass: dcObject\n"
      "dc: example\no: Example\n\n"
      "dn: ou=People,dc=example,dc=org\nobjectClass: organizationalUnit\n\n"
      "dn: dc=other,dc=org\nobjectClass: dcObject\n\n"
      "dn: o=Acme\nobjectClass: organization\n\n"
      "dn: cn=Bob,ou=Gone,o=Acme\nobjectClass: User\n";
  TreeFixture tree(kExport);
  std::string error;
  auto store = tree.Open(&error);
  ASSERT_NE(nullptr, store) << error;
  EntryId org = 0;
  ASSERT_EQ(0, store->LookUp(Name("org"), &org));
  // dc=org has no record, so there is no object class to read; it answers as Top. It can be looked
  // up and searched, but it has no ACL to read and takes no changes.
  EXPECT_EQ("Top", BaseClassOf(store.get(), org));
  std::vector<StoredAclValue> values;
  EXPECT_EQ(ERR_NO_SUCH_ATTRIBUTE, store->ReadAcl(org, &values));
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->Modify(org, {Change(Kind::Add, "Title", "[Public]", 1)}));
  EntryId amy = 0;
  // Amy's record comes before those of ou=People and dc=example, so parents have to be linked by
  // name once they are read, not expected to come first.
  ASSERT_EQ(0, store->LookUp(Name("amy.People.example.org"), &amy));
  EXPECT_EQ("uid=amy.ou=People.dc=example.dc=org", Text(NameOf(store.get(), amy)));
  // A container is no trustee.
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->Modify(amy, {Change(Kind::Add, "Title", "org", 1)}));
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->Modify(amy, {Change(Kind::Add, "Title", "Gone.Acme", 1)}));
  EXPECT_EQ(0, store->Modify(amy, {Change(Kind::Add, "Title", "[Public]", 1)}));
  EntryId gone = 0;
  // ou=Gone lies below an entry that does have a record, and follows the same rules as a container
  // at the top of the tree.
  ASSERT_EQ(0, store->LookUp(Name("ou=Gone.o=Acme"), &gone));
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->Modify(gone, {Change(Kind::Add, "Title", "[Public]", 1)}));
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, store->LookUp(Name("example.com"), &amy));

  struct Case {
    EntryId base;
    SearchScope scope;
    const char* found;
  };
  // The containers come just before the first entry of the file they hold.
  const Case kCases[] = {
      {kRootEntry, SearchScope::Subordinates, "dc=org o=Acme "},
      {kRootEntry, SearchScope::Subtree,
       "dc=org uid=amy.ou=People.dc=example.dc=org dc=example.dc=org ou=People.dc=example.dc=org "
       "dc=other.dc=org o=Acme ou=Gone.o=Acme cn=Bob.ou=Gone.o=Acme "},
      {org, SearchScope::Base, "dc=org "},
      {org, SearchScope::Subordinates, "dc=example.dc=org dc=other.dc=org "},
      {org, SearchScope::Subtree,
       "dc=org uid=amy.ou=People.dc=example.dc=org dc=example.dc=org ou=People.dc=example.dc=org "
       "dc=other.dc=org "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.found);
    NWDSCCODE ccode = 0;
    std::string names;
    // The names are joined in the order they are found, so the comparison checks the order as well
    // as the set, and an entry reported twice would fail it.
    for (const FoundEntry& e : SearchAll(store.get(), c.base, c.scope, {}, &ccode)) {
      names += Text(e.name) + " ";
    }
    EXPECT_EQ(0, ccode);
    EXPECT_EQ(c.found, names);
  }
  // The containers are never written; the entries untouched go back byte for byte.
  ASSERT_EQ(0, store->Close());
  store.reset();
  const std::string kAmy = "dn: uid=amy,ou=People,dc=example,dc=org\nobjectClass: inetOrgPerson\n"
                           "cn: Amy\n";
  // Amy had no ACL line to follow, so the new one ends her record, before the empty line.
  // Everything after kAmy is taken unchanged from kExport; a record written for dc=org or ou=Gone
  // would break the match.
  EXPECT_EQ(kAmy + "ACL: 1#subtree#[Public]#Title\n" + kExport.substr(kAmy.size()), tree.Text());
}

}  // namespace
}  // namespace larkspur

namespace larkspur {
namespace {

TEST(LdifStoreSubjects, AValuesSubjectIdFollowsTheTreeReadAgain) {
  // Admin is the subject of Bob's value; the tree read again has an entry before Admin, so that
  // the entry ids move.
  const std::string bob =
      "dn: cn=Bob,o=Acme\nobjectClass: User\ncn: Bob\nACL: 1#entry#cn=Admin,o=Acme#Title\n\n";
  const std::string admin = "dn: cn=Admin,o=Acme\nobjectClass: User\ncn: Admin\n\n";
  const std::string top = "version: 1\n\ndn: o=Acme\nobjectClass: Organization\no: Acme\n\n";
  testing::TreeFixture tree(top + admin + bob);
  std::unique_ptr<TreeStore> store = tree.Open();
  ASSERT_NE(nullptr, store);
  const std::string al = "dn: cn=Al,o=Acme\nobjectClass: User\ncn: Al\n\n";
  // The first round reads the tree as it was opened. The second puts Al before Admin, which moves
  // Admin from the second record to the third and Bob from the third to the fourth.
  for (const std::string& before : {std::string(), al}) {
    if (!before.empty()) {
      AnnouncePause();
      tree.Dir().Write("tree.ldif", top + before + admin + bob);
      // A read takes the new tree in; the lookups after it find its entries.
      std::vector<StoredAclValue> none;
      // The root holds no ACL, so the error is the expected answer; the call is made for its
      // effect of reading the new tree.
      EXPECT_EQ(ERR_NO_SUCH_ATTRIBUTE, store->ReadAcl(kRootEntry, &none));
    }
    EntryId bobId = kRootEntry;
    EntryId adminId = kRootEntry;
    ASSERT_EQ(SUCCESSFUL, store->LookUp(testing::Name("Bob.Acme"), &bobId));
    ASSERT_EQ(SUCCESSFUL, store->LookUp(testing::Name("Admin.Acme"), &adminId));
    std::vector<StoredAclValue> values;
    ASSERT_EQ(SUCCESSFUL, store->ReadAcl(bobId, &values));
    ASSERT_EQ(1u, values.size());
    // The text of Bob's value is the same in both trees, so a subject kept parsed from the first
    // would match it and still carry Admin's old id. The id must equal the one just looked up.
    EXPECT_EQ(adminId, values[0].subjectId) << before;
  }
}

}  // namespace
}  // namespace larkspur
