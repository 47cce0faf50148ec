/*
 * Loads LDIF texts into a tree and checks both outcomes. The refusal test puts each faulty text in
 * a fixture's file, opens it and compares the place and wording of the error; the acceptance test
 * feeds one text straight to TreeModel::Load, then queries the loaded entries by name, id, scope
 * and ACL. Together they pin down how physical lines, folds and letter case are treated.
 */
#include "directory/tree_model.h"

#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace larkspur {
namespace {

using testing::Name;
using testing::Text;
using testing::TreeFixture;

TEST(TreeModel, RefusesBadFilesWithLineAndFaultAndLeavesThemAlone) {
  struct Case {
    const char* what;
    const char* text;
    unsigned long line;
    const char* fault;  // part of the fault text
  };
  const Case kCases[] = {
      {"line without colon", "dn: o=A\nobjectClass: Organization\nbroken line\n", 3,
       "attribute: value"},
      {"bad attribute name", "dn: o=A\nfull name: x\n", 2, "bad attribute name"},
      {"URL value", "dn: o=A\ndescription:< file:///etc/passwd\n", 2, "URL"},
      {"URL value behind a fold", "dn: o=A\ndescription:\n < file:///etc/passwd\n", 2, "URL"},
      {"bad base64", "dn: o=A\n\ndn:: ***\n", 3, "base64"},
      {"continuation with nothing before", "dn: o=A\n\n continued\n", 3, "continuation"},
      {"record without dn", "objectClass: Top\n", 1, "dn:"},
      {"second dn", "dn: o=A\ndn: o=B\n", 2, "second"},
      {"change record", "dn: o=A\nchangetype: add\n", 2, "change records"},
      {"empty dn", "dn:\n", 1, "bad dn"},
      {"dn not UTF-8", "dn:: bz3/\n", 1, "UTF-8"},
      {"unknown naming type", "dn: o=A\n\ndn: uid=bob,o=A\n", 3, "unknown naming type"},
      {"multi-valued RDN", "dn: o=A\n\ndn: cn=x+sn=y,o=A\n", 3, "multi-valued"},
      {"missing parent", "dn: o=A\n\ndn: cn=Bob,ou=Nowhere,o=A\nobjectClass: User\n", 3, "parent"},
      {"repeated dn", "dn: o=A\n\ndn: ou=S,o=A\n\ndn: OU=s,O=a\n", 5,
       "repeated dn (first at line 3)"},
      {"unsupported version", "version: 2\n\ndn: o=A\n", 1, "version"},
      {"ACL privileges not decimal", "dn: o=A\nACL: 0x1#entry#[Public]#CN\n", 2, "privileges"},
      {"ACL privileges too large", "dn: o=A\nACL: 4294967296#entry#[Public]#CN\n", 2, "privileges"},
      {"ACL scope", "dn: o=A\nACL: 1#tree#[Public]#CN\n", 2, "scope"},
      {"ACL missing a part", "dn: o=A\nACL: 1#entry#[Public]\n", 2, "privileges#scope"},
      {"ACL subject unknown bracketed", "dn: o=A\nACL: 1#entry#[World]#CN\n", 2, "bracketed"},
      {"ACL subject not a DN", "dn: o=A\nACL: 1#entry#Bob#CN\n", 2, "not a valid DN"},
      {"ACL subject with an unknown type", "dn: o=A\nACL: 1#entry#uid=bob,o=A#CN\n", 2,
       "not a valid DN"},
      {"ACL attribute empty", "dn: o=A\nACL: 1#entry#[Public]#\n", 2, "attribute"},
      {"ACL attribute unknown bracketed", "dn: o=A\nACL: 1#entry#[Public]#[Foo]\n", 2, "bracketed"},
      {"ACL value with a line break", "dn: o=A\nACL:: MSNlbnRyeSNbUHVibGljXSNDTgpY\n", 2,
       "attribute"},
      {"change separator in an entry", "dn: o=A\n-\n", 2, "\"-\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TreeFixture tree(c.text);
    std::string error;
    EXPECT_EQ(nullptr, tree.Open(&error));
    // The error has to begin with exactly this path and line. The fault after it is matched only
    // in part, so its wording may change around the key words.
    const std::string where = tree.Path() + ":" + std::to_string(c.line) + ": ";
    EXPECT_EQ(where, error.substr(0, where.size())) << error;
    EXPECT_NE(std::string::npos, error.find(c.fault)) << error;
    // The message must stay on one line even when the refused value itself holds a line break, as
    // in one of the ACL cases.
    EXPECT_EQ(std::string::npos, error.find('\n'));
    EXPECT_EQ(c.text, tree.Text());
  }
}

TEST(TreeModel, AcceptsWhatLdifAllows) {
  // Comments, folded lines, CRLF line ends, base64 values, a child before its parent, no
  // version line, no line end at the end, and ACL subjects naming nothing.
  const std::string text =
      "# a tree\n"
      "dn: cn=Bob,ou=Sales,o=Acme\r\n"
      "objectClass: User\r\n"
      "ACL: 2#entry#cn=Gone,o=Acme#tItLe\r\n"
      "\r\n"
      "dn: ou=Sales,o=Acme\n"
      "# inside a record\n"
      "ou: Sa\n"
      " les\n"
      "\n"
      "\n"
      "dn: o=Acme\n"
      "description:: SGVsbG8KV29ybGQ=\n"
      "ACL: 3#entry#cn=Bob,o=Acme#Title\n"
      "ACL: 1#SUBTREE#cn=a#b\\,c,o=Acme#[entry rights]";
  TreeModel model;
  unsigned long line = 0;
  std::string fault;
  ASSERT_TRUE(model.Load(text, &line, &fault)) << line << ": " << fault;
  ASSERT_EQ(3u, model.Size());
  EntryId bob = 0;
  ASSERT_TRUE(model.LookUp(Name("Bob.Sales.Acme"), &bob));
  // Ids count the records from 0 in file order, so Bob is 0, Sales 1 and Acme 2, although each
  // parent comes after its child.
  EXPECT_EQ(0u, bob);
  EXPECT_EQ("cn=Bob.ou=Sales.o=Acme", Text(model.NameOf(bob)));
  // Results come in file order, children before their parent included.
  std::vector<EntryId> found;
  // The search starts at id 2, Acme, and a subtree result includes the starting entry itself.
  model.Search(2, SearchScope::Subtree, {}, &found);
  EXPECT_EQ((std::vector<EntryId>{0, 1, 2}), found);
  EXPECT_TRUE(model.Known().IsKnown("TITLE"));
  EntryId acme = 0;
  ASSERT_TRUE(model.LookUp(Name("Acme"), &acme));
  const std::vector<AclSlot> acl = model.AclOf(acme);
  // The second value's subject contains a # of its own, so that value has four of them where three
  // separate its parts. Splitting at each # would break it.
  ASSERT_EQ(2u, acl.size());
  EXPECT_EQ("3#entry#cn=Bob,o=Acme#Title", model.Text(acl[0].text));
  EXPECT_FALSE(model.Known().IsKnown("Shoe Size"));
}

}  // namespace
}  // namespace larkspur
