#include "directory/file/tree_model.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "directory/rules/dn_text.h"
#include "support/tree_fixture.h"

namespace larkspur {
namespace {

using testing::Name;
using testing::Text;
using testing::TreeFixture;

// A multi-valued RDN whose name, typed and joined, has 257 characters.
const std::string kLongJoined =
    "dn: o=A\n\ndn: cn=" + std::string(257 - 13, 'x') + "+uid=y,o=A\n";

TEST(TreeModel, RefusesBadFilesWithLineAndFaultAndLeavesThemAlone) {
  struct Case {
    const char* what;
    std::string text;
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
      {"multi-valued RDN with a repeated type", "dn: o=A\n\ndn: cn=x+sn=y+CN=z,o=A\n", 3,
       "multi-valued RDN with the type CN twice"},
      {"name too long once joined", kLongJoined, 3, "longer than 256 characters once"},
      {"repeated multi-valued dn", "dn: o=A\n\ndn: cn=x+sn=y,o=A\n\ndn: CN=X+SN=y,o=a\n", 5,
       "repeated dn (first at line 3)"},
      {"repeated dn above a suffix in no record",
       "dn: dc=example,dc=com\n\ndn: dc=com\n\ndn: dc=com\n", 5, "repeated dn (first at line 3)"},
      {"bad dn that ends the file", "dn: o=A\n\ndn:c", 3, "bad dn"},
      {"repeated dn", "dn: o=A\n\ndn: ou=S,o=A\n\ndn: OU=s,O=a\n", 5,
       "repeated dn (first at line 3)"},
      {"unsupported version", "version: 2\n\ndn: o=A\n", 1, "version"},
      {"ACL privileges not decimal", "dn: o=A\nACL: 0x1#entry#[Public]#CN\n", 2, "privileges"},
      {"ACL privileges too large", "dn: o=A\nACL: 4294967296#entry#[Public]#CN\n", 2, "privileges"},
      {"ACL scope", "dn: o=A\nACL: 1#tree#[Public]#CN\n", 2, "scope"},
      {"ACL missing a part", "dn: o=A\nACL: 1#entry#[Public]\n", 2, "privileges#scope"},
      {"ACL value empty", "dn: o=A\nACL: 1#entry#[Public]#CN\n\ndn: o=B\nACL:\n", 5,
       "privileges#scope"},
      {"ACL subject unknown bracketed", "dn: o=A\nACL: 1#entry#[World]#CN\n", 2, "bracketed"},
      {"ACL subject not a DN", "dn: o=A\nACL: 1#entry#Bob#CN\n", 2, "not a valid DN"},
      {"ACL subject with a bad type", "dn: o=A\nACL: 1#entry#1x=bob,o=A#CN\n", 2, "not a valid DN"},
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
    const std::string where = tree.Path() + ":" + std::to_string(c.line) + ": ";
    EXPECT_EQ(where, error.substr(0, where.size())) << error;
    EXPECT_NE(std::string::npos, error.find(c.fault)) << error;
    EXPECT_EQ(c.text, tree.Text());
  }
}

// Values and dns met before are not checked again; what only looks like them still is.
TEST(TreeModel, RefusesWhatLooksLikeValuesAndDnsCheckedBefore) {
  const std::string kFirst =
      "dn: o=A\n\ndn: ou=S,o=A\n\n"
      "dn: cn=a,ou=S,o=A\nACL: 2#entry#cn=a,ou=S,o=A#Full Name\n"
      "ACL: 1#subtree#[Public]#[Entry Rights]\nACL: 3#entry#cn=a,ou=S,o=A#CN\n\n";
  struct Case {
    const char* what;
    const char* second;  // the record after kFirst's, at line 10
    unsigned long line;
    const char* fault;
  };
  const Case kCases[] = {
      {"own value naming another, bad subject",
       "dn: cn=b,ou=S,o=A\nACL: 2#entry#1x=b,ou=S,o=A#Full Name\n", 11, "not a valid DN"},
      {"own value of another entry's name, bad scope",
       "dn: cn=b,ou=S,o=A\nACL: 2#tree#cn=b,ou=S,o=A#Full Name\n", 11, "scope"},
      {"own value, empty attribute", "dn: cn=b,ou=S,o=A\nACL: 2#entry#cn=b,ou=S,o=A#\n", 11,
       "attribute"},
      {"own value, attribute holding '#'",
       "dn: cn=b,ou=S,o=A\nACL: 2#entry#cn=b,ou=S,o=A#Full Name#[Foo]\n", 11, "bracketed"},
      {"whole value with more after it",
       "dn: cn=b,ou=S,o=A\nACL: 1#subtree#[Public]#[Entry Rights]x\n", 11, "bracketed"},
      {"second part empty below the last parent", "dn: cn=b,,ou=S,o=A\n", 10, "bad dn"},
      {"bad own part below the last parent", "dn: cn=,ou=S,o=A\n", 10, "bad dn"},
      {"repeated below the last parent", "dn: CN=A, ou=S,o=A\n", 10,
       "repeated dn (first at line 5)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TreeFixture tree(kFirst + c.second);
    std::string error;
    EXPECT_EQ(nullptr, tree.Open(&error));
    const std::string where = tree.Path() + ":" + std::to_string(c.line) + ": ";
    EXPECT_EQ(where, error.substr(0, where.size())) << error;
    EXPECT_NE(std::string::npos, error.find(c.fault)) << error;
  }
  // The same values over another entry, and its dn spelled with a blank, load.
  TreeFixture tree(kFirst +
                   "dn: cn=b, ou=S,o=A\nACL: 2#entry#cn=b, ou=S,o=A#Full Name\n"
                   "ACL: 1#subtree#[Public]#[Entry Rights]\nACL: 3#entry#cn=b, ou=S,o=A#CN\n");
  std::string error;
  EXPECT_NE(nullptr, tree.Open(&error)) << error;
}

TEST(TreeModel, AcceptsWhatLdifAllows) {
  // Comments, folded lines, CRLF line ends, base64 values (an empty one too), a child before
  // its parent, no version line, no line end at the end, and ACL subjects naming nothing.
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
      "title::\n"
      "ACL: 3#entry#cn=Bob,o=Acme#Title\n"
      "ACL: 1#SUBTREE#cn=a#b\\,c,o=Acme#[entry rights]";
  TreeModel model;
  unsigned long line = 0;
  std::string fault;
  ASSERT_TRUE(model.Load(text, &line, &fault)) << line << ": " << fault;
  ASSERT_EQ(3u, model.Size());
  EntryId bob = 0;
  ASSERT_TRUE(model.LookUp(Name("Bob.Sales.Acme"), &bob));
  EXPECT_EQ(0u, bob);
  EXPECT_EQ("cn=Bob.ou=Sales.o=Acme", Text(model.NameOf(bob)));
  // Results come in file order, children before their parent included.
  std::vector<EntryId> found;
  model.Search(2, SearchScope::Subtree, {}, &found);
  EXPECT_EQ((std::vector<EntryId>{0, 1, 2}), found);
  EXPECT_TRUE(model.Known().IsKnown("TITLE"));
  EntryId acme = 0;
  ASSERT_TRUE(model.LookUp(Name("Acme"), &acme));
  const std::vector<AclSlot> acl = model.AclOf(acme);
  ASSERT_EQ(2u, acl.size());
  EXPECT_EQ("3#entry#cn=Bob,o=Acme#Title", model.Text(acl[0].text));
  EXPECT_FALSE(model.Known().IsKnown("Shoe Size"));
}

TEST(TreeModel, NamesEntriesByAnyAttributeAndSearchesTheValuesTheyHold) {
  const std::string text =
      "dn: dc=com\nobjectClass: domain\n\n"
      "dn: dc=example,dc=com\nobjectClass: organization\no: Example Inc\n\n"
      "dn: uid=jdoe,dc=example,dc=com\nobjectClass: inetOrgPerson\ncn: John Doe\nuid: jdoe\n\n"
      "dn: cn=Jane,dc=example,dc=com\nobjectClass: person\ncn: Jane\ncommonName: Janet\n\n"
      "dn: ou=People,dc=example,dc=com\nobjectClass: organizationalUnit\n";
  TreeModel model;
  unsigned long line = 0;
  std::string fault;
  ASSERT_TRUE(model.Load(text, &line, &fault)) << line << ": " << fault;
  EntryId id = 0;
  ASSERT_TRUE(model.LookUp(Name("jdoe.example.com"), &id));
  EXPECT_EQ(2u, id);
  EXPECT_EQ("uid=jdoe.dc=example.dc=com", Text(model.NameOf(id)));
  EXPECT_TRUE(model.LookUp(Name("UID=jdoe.DC=example.dc=com"), &id));
  EXPECT_FALSE(model.LookUp(Name("cn=jdoe.example.com"), &id));

  struct Case {
    const char* attribute;
    const char* pattern;
    std::vector<EntryId> found;
  };
  const Case kCases[] = {
      {"CN", "J*", {2, 3}},    // a cn value of a uid entry, the naming value of a cn entry
      {"cn", "janet", {3}},    // under the attribute's LDAP name
      {"O", "Example*", {1}},  // an o value of a dc entry
      {"OU", "P*", {4}},
      {"UID", "jd*", {2}},  // another attribute: the naming value of an entry named by it
      // A comparison on CN also matches the naming value of an entry named by another
      // attribute, the name the program shows for it.
      {"CN", "jdoe", {2}},
      {"CN", "ex*", {1}},
      {"CN", "co*", {0}},
      {"CN", "P*", {}},  // named by ou, which a comparison on OU matches
      {"DC", "ex*", {1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.attribute) + "=" + c.pattern);
    std::vector<EntryId> found;
    model.Search(kRootEntry, SearchScope::Subtree, {ValueMatch{c.attribute, c.pattern}}, &found);
    EXPECT_EQ(c.found, found);
  }
}

TEST(TreeModel, BaseClassIsTheStructuralClass) {
  const std::string text =
      "dn: o=A\nobjectClass: top\nobjectClass: organization\n\n"
      "dn: cn=B,o=A\nobjectClass: person\nobjectClass: top\nobjectClass: inetOrgPerson\n\n"
      "dn: cn=C,o=A\nobjectClass: top\nobjectClass: extensibleObject\n"
      "structuralObjectClass: organizationalUnit\n\n"
      "dn: cn=D,o=A\nobjectClass: TOP\n\n"
      "dn: cn=E,o=A\n\n"
      "dn: cn=F,o=A\nobjectClass: top\nobjectClass: myClass\n";
  TreeModel model;
  unsigned long line = 0;
  std::string fault;
  ASSERT_TRUE(model.Load(text, &line, &fault)) << line << ": " << fault;
  const char* kClasses[] = {"Organization", "User", "Organizational Unit", "Top", "Top", "myClass"};
  ASSERT_EQ(std::size(kClasses), model.Size());
  for (EntryId id = 0; id < model.Size(); ++id)
    EXPECT_EQ(kClasses[id], model.BaseClassOf(id)) << id;
}

TEST(TreeModel, GivesEachDnAsTheFileSpellsIt) {
  const std::string text =
      "dn: o=Acme\n\n"
      "dn: ou=Sales,  O=Acme\n\n"
      "dn: cn=Bob\\2C Jr,ou=Sa\n les,o=Acme\n\n"
      "dn:: Y249w6lsb2Rpw6ksbz1BY21l\n";  // cn=élodié,o=Acme
  TreeModel model;
  unsigned long line = 0;
  std::string fault;
  ASSERT_TRUE(model.Load(text, &line, &fault)) << line << ": " << fault;
  const char* kDns[] = {"o=Acme", "ou=Sales,  O=Acme", "cn=Bob\\2C Jr,ou=Sales,o=Acme",
                        "cn=\xC3\xA9lodi\xC3\xA9,o=Acme"};
  ASSERT_EQ(std::size(kDns), model.Size());
  for (EntryId id = 0; id < model.Size(); ++id) EXPECT_EQ(kDns[id], model.DnTextOf(id)) << id;
  EXPECT_EQ("cn=Bob, Jr.ou=Sales.o=Acme", Text(model.NameOf(2)));
}

TEST(TreeModel, APlainDnIsWhatTheDnWriterMakesOfTheName) {
  // Entries in file order: the dn's plain spelling, or empty where the writer may differ.
  struct Case {
    const char* dn;
    const char* plain;
  };
  const Case kCases[] = {
      {"o=Acme", "o=Acme"},
      {"ou=Sales Dept-2.x_y,o=Acme", "ou=Sales Dept-2.x_y,o=Acme"},
      {"cn=Bob,ou=Sales Dept-2.x_y,o=Acme", "cn=Bob,ou=Sales Dept-2.x_y,o=Acme"},
      {"CN=Carol,OU=sales dept-2.x_y,o=ACME", ""},  // the parents spelled otherwise
      {"cn=Dan, ou=Sales Dept-2.x_y,o=Acme", ""},   // a blank after the comma
      {"cn=Eve\\2C Jr,o=Acme", ""},
      {"cn=Kid,cn=Eve\\2C Jr,o=Acme", ""},  // below a parent that is not plain
      {"cn=Fay\\ ,o=Acme", ""},
      {"cn=\\#Gus,o=Acme", ""},
      {"cn=H\\C3\\A9l\\C3\\A8ne,o=Acme", ""},
      {"2.5.4.3=Jo,o=Acme", ""},
      {"cn=Kim\\;x,o=Acme", ""},
      {"cn=Lee\\2Dx,o=Acme", ""},  // an escape of a plain character
      {"cn=Oz,cn=Bob,ou=Sales Dept-2.x_y,o=Acme", "cn=Oz,cn=Bob,ou=Sales Dept-2.x_y,o=Acme"},
      {"cn=Pat,cn=Bob,ou=sales Dept-2.x_y,o=Acme", ""},  // the parents spelled otherwise
      {"cn=Zed,ou=Sales Dept-2.x_y,o=Acme", "cn=Zed,ou=Sales Dept-2.x_y,o=Acme"},
  };
  std::string text;
  for (const Case& c : kCases) text += std::string("dn: ") + c.dn + "\n\n";
  TreeModel model;
  unsigned long line = 0;
  std::string fault;
  ASSERT_TRUE(model.Load(text, &line, &fault)) << line << ": " << fault;
  for (EntryId id = 0; id < model.Size(); ++id) {
    EXPECT_EQ(kCases[id].plain, model.PlainDnOf(id)) << kCases[id].dn;
    std::string written;
    ASSERT_TRUE(NameToDnText(model.NameOf(id), &written)) << kCases[id].dn;
    if (!model.PlainDnOf(id).empty()) {
      EXPECT_EQ(written, model.PlainDnOf(id));
    }
  }
}

TEST(TreeModel, ALoadedTreeFindsWhatTheFullSearchFinds) {
  // Under Acme a cn and an ou entry share a value, so a typeless name finds the first in the
  // file and only a typed one the other; many entries, so that the kept lookups are pushed out.
  std::string text =
      "dn: o=Acme\nobjectClass: Organization\n\n"
      "dn: cn=Sales,o=Acme\nobjectClass: User\n\n"
      "dn: ou=Sales,o=Acme\nobjectClass: organizationalUnit\n\n"
      "dn: cn=Bob,ou=Sales,o=Acme\nobjectClass: User\n\n"
      // Below both: Lee under each, in the file the later one's first; Kim under the later alone.
      "dn: cn=Lee,ou=Sales,o=Acme\nobjectClass: User\n\n"
      "dn: cn=Lee,cn=Sales,o=Acme\nobjectClass: User\n\n"
      "dn: cn=Kim,ou=Sales,o=Acme\nobjectClass: User\n\n";
  for (int i = 0; i < 300; ++i) {
    text += "dn: cn=User" + std::to_string(i) + ",ou=Sales,o=Acme\nobjectClass: User\n\n";
  }
  TreeModel model;
  unsigned long line = 0;
  std::string fault;
  ASSERT_TRUE(model.Load(text, &line, &fault)) << line << ": " << fault;
  std::vector<DirName> names;
  for (const char* name : {"Sales.Acme", "cn=Sales.o=Acme", "OU=sales.O=ACME", "ou=Sales.Acme",
                           "Bob.Sales.Acme", "cn=Bob.ou=Sales.o=Acme", "cn=Bob.cn=Sales.o=Acme",
                           "Nobody.Acme", "cn=User7.o=Acme", "Lee.Sales.Acme", "Kim.Sales.Acme",
                           "Lee.cn=Sales.Acme", "Kim.cn=Sales.Acme", "Lee.ou=Sales.Acme",
                           "Kim.Sales.Acme", "Lee.Sales.Acme"}) {
    names.push_back(Name(name));
  }
  for (EntryId id = 4; id < model.Size(); id += 3) names.push_back(model.NameOf(id));
  for (EntryId id = 0; id < model.Size(); id += 5) {
    DirName typeless = model.NameOf(id);
    for (NameComponent& component : typeless) component.type.clear();
    names.push_back(typeless);
  }
  // Twice over, and in the second round each entry's own name given out again just before.
  for (int round = 0; round < 2; ++round) {
    for (const DirName& name : names) {
      SCOPED_TRACE(Text(name));
      EntryId expected = kRootEntry;
      const bool found = model.LookUp(name, &expected);
      if (round == 1 && found) model.NameOf(expected);
      EntryId id = kRootEntry;
      ASSERT_EQ(found, model.LookUpLoaded(name, &id));
      if (found) {
        EXPECT_EQ(expected, id);
      }
    }
  }
  EntryId id = 0;
  ASSERT_TRUE(model.LookUpLoaded(Name("Sales.Acme"), &id));
  EXPECT_EQ(1u, id);
  ASSERT_TRUE(model.LookUpLoaded(Name("ou=Sales.Acme"), &id));
  EXPECT_EQ(2u, id);
}

// However small the pieces the text is written in, it is the same text, changed entries and
// long unchanged stretches alike, and no piece is empty.
TEST(TreeModel, RendersTheSameTextInPiecesOfAnySize) {
  std::string text = "version: 1\n\ndn: o=Acme\nACL: 1#entry#[Public]#CN\n\n";
  for (int i = 0; i < 40; ++i) {
    text += "dn: cn=U" + std::to_string(i) +
            ",o=Acme\nobjectClass: User\nACL: 2#entry#[Public]#CN\ndescription: " +
            std::string(static_cast<std::size_t>(i * 7), 'x') + "\n\n";
  }
  TreeModel model;
  unsigned long line = 0;
  std::string fault;
  ASSERT_TRUE(model.Load(text, &line, &fault)) << fault;
  for (EntryId id = 0; id < model.Size(); id += 3) {
    std::vector<AclSlot> slots = model.AclOf(id);
    if (id % 2 == 0) slots.erase(slots.begin());
    slots.push_back(AclSlot{model.Keep("4#subtree#[Public]#[Entry Rights]"), -1});
    model.SetAcl(id, slots);
  }
  const auto rendered = [&](std::size_t piece) {
    std::string out;
    EXPECT_TRUE(model.Render(piece, [&](std::string_view written) {
      EXPECT_FALSE(written.empty());
      out.append(written);
      return true;
    }));
    return out;
  };
  const std::string whole = rendered(std::size_t{1} << 20);
  EXPECT_NE(std::string::npos, whole.find("dn: cn=U2,o=Acme\nobjectClass: User\n"
                                          "ACL: 2#entry#[Public]#CN\n"
                                          "ACL: 4#subtree#[Public]#[Entry Rights]\n"
                                          "description: "));
  for (std::size_t piece : {1u, 5u, 64u, 300u, 4096u}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(whole, rendered(piece));
  }
  // A write that fails stops the rendering.
  int writes = 0;
  EXPECT_FALSE(model.Render(64, [&](std::string_view) { return ++writes < 3; }));
  EXPECT_EQ(3, writes);
}

TEST(TreeModel, KeptTextsReadBackAsGivenAlsoAfterTheTreeIsReadAgain) {
  TreeModel model;
  unsigned long line = 0;
  std::string fault;
  ASSERT_TRUE(model.Load("dn: o=Acme\n", &line, &fault)) << fault;
  const TextRef first = model.Keep("1#entry#[Public]#Title");
  const TextRef again = model.Keep("1#entry#[Public]#Title");
  const TextRef other = model.Keep("2#entry#[Public]#Title");
  const TextRef back = model.Keep("1#entry#[Public]#Title");
  EXPECT_EQ("1#entry#[Public]#Title", model.Text(first));
  EXPECT_EQ("1#entry#[Public]#Title", model.Text(again));
  EXPECT_EQ("2#entry#[Public]#Title", model.Text(other));
  EXPECT_EQ("1#entry#[Public]#Title", model.Text(back));
  EXPECT_EQ("", model.Text(model.Keep("")));
  ASSERT_TRUE(model.Load("dn:: bz1BY21l\n", &line, &fault)) << fault;  // its dn kept decoded
  EXPECT_EQ("o=Acme", model.DnTextOf(0));
  EXPECT_EQ("2#entry#[Public]#Title", model.Text(model.Keep("2#entry#[Public]#Title")));
}

TEST(TreeModel, ATreeDenserLaterThanAtItsStartLoadsWhole) {
  // Long records first and many short ones after them: the room reckoned from the start is
  // outgrown, and every entry is still found under its parent with its ACL, and a dn repeated
  // at the very end is refused.
  std::string text = "dn: o=Acme\nobjectClass: Organization\n\n";
  const std::string padding(400, 'p');
  for (int i = 0; i < 5000; ++i) {
    text += "dn: ou=Long" + std::to_string(i) + ",o=Acme\ndescription: " + padding +
            "\nACL: 1#entry#[Public]#CN\n\n";
  }
  for (int i = 0; i < 40000; ++i) {
    text += "dn: cn=S" + std::to_string(i) + ",ou=Long" + std::to_string(i % 5000) +
            ",o=Acme\nACL: 2#entry#[Root]#CN\n\n";
  }
  TreeModel model;
  unsigned long line = 0;
  std::string fault;
  ASSERT_TRUE(model.Load(text, &line, &fault)) << line << ": " << fault;
  ASSERT_EQ(45001u, model.Size());
  for (int i = 0; i < 40000; i += 997) {
    SCOPED_TRACE(i);
    EntryId id = 0;
    ASSERT_TRUE(model.LookUp(
        Name("S" + std::to_string(i) + ".Long" + std::to_string(i % 5000) + ".Acme"), &id));
    EXPECT_EQ(5001u + i, id);
    ASSERT_EQ(1u, model.AclOf(id).size());
    EXPECT_EQ("2#entry#[Root]#CN", model.Text(model.AclOf(id)[0].text));
    EntryId parent = 0;
    ASSERT_TRUE(model.LookUp(Name("Long" + std::to_string(i % 5000) + ".Acme"), &parent));
    const DirName name = model.NameOf(id);
    EXPECT_EQ(Text(model.NameOf(parent)), Text(DirName(name.begin() + 1, name.end())));
  }
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  text += "dn: cn=S7,ou=Long7,o=Acme\n";
  EXPECT_FALSE(model.Load(text, &line, &fault));
  EXPECT_EQ(lines + 1, line);
  EXPECT_EQ("repeated dn (first at line " + std::to_string(3 + 5000 * 4 + 7 * 3 + 1) + ")", fault);
}

}  // namespace
}  // namespace larkspur
