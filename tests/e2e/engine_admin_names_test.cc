// Trees as administrators bring them: entries named by dc and uid, names typed with those
// types or without, wildcards on the names the screen shows, attributes given by their LDAP
// names, and names written in LDAP's comma form.

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/engine_fixture.h"

namespace larkspur::testing {
namespace {

std::string Person(const std::string& uid, const std::string& cn, const std::string& acl = "") {
  return "dn: uid=" + uid + ",ou=People,dc=example,dc=com\nobjectClass: inetOrgPerson\nuid: " +
         uid + "\ncn: " + cn + "\nsn: " + cn.substr(cn.find(' ') + 1) + "\n" + acl + "\n";
}

// A directory of its own: a domain, its people named by uid, and one group named by cn.
const std::string kExample =
    "dn: dc=com\nobjectClass: domain\ndc: com\n\n"
    "dn: dc=example,dc=com\nobjectClass: domain\ndc: example\n\n"
    "dn: ou=People,dc=example,dc=com\nobjectClass: organizationalUnit\nou: People\n\n" +
    Person("jdoe", "John Doe",
           "ACL: 2#subtree#uid=admin,ou=People,dc=example,dc=com#Telephone Number\n") +
    Person("jdean", "Jim Dean") + Person("admin", "Ann Admin") +
    "dn: cn=Staff,dc=example,dc=com\nobjectClass: groupOfNames\ncn: Staff\n"
    "member: uid=jdoe,ou=People,dc=example,dc=com\n\n";

const std::string kJdoe = "UID=jdoe.OU=People.DC=example.DC=com";

// The names of the objects a listing headed.
std::vector<std::string> Headings(const std::string& out) {
  std::vector<std::string> names;
  for (std::size_t at = out.find("\n\n     "); at != std::string::npos;
       at = out.find("\n\n     ", at + 1)) {
    const std::size_t start = at + 7;
    // The context line stands further right.
    if (out[start] == ' ') continue;
    names.push_back(out.substr(start, out.find('\n', start) - start));
  }
  return names;
}

TEST(EngineAdminNames, NamesTypedWithTheTreesOwnTypesOrWithoutFindTheirObjects) {
  EngineTree tree(kExample);
  struct Case {
    std::string name;
    std::string context;
    std::string heading;
  };
  const Case kCases[] = {
      {kJdoe, "", "User: UID=jdoe.People.DC=example.DC=com"},
      {"uid=jdoe.ou=People.dc=example.dc=com", "", "User: uid=jdoe.People.dc=example.dc=com"},
      {"jdoe.People.example.com", "", "User: jdoe.People.example.com"},
      {"UID=jdoe", "People.example.com", "User: UID=jdoe.People.example.com"},
      {"jdoe", "OU=People.DC=example.DC=com", "User: jdoe.People.DC=example.DC=com"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name + " in " + c.context);
    const RunResult run = tree.Run({"-v", "-c", "-n", c.name}, "", c.context);
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_EQ(std::vector<std::string>{c.heading}, Headings(run.out)) << run.out;
    EXPECT_NE(std::string::npos,
              run.out.find("Telephone Number                     [ R   ]  admin"))
        << run.out;
  }
}

TEST(EngineAdminNames, AGrantAndAReplaceNameTheTrusteeWithItsTypes) {
  EngineTree tree(kExample);
  const std::string admin = "UID=admin.OU=People.DC=example.DC=com";
  // The attribute by its LDAP name: stored and shown with the NDS name.
  const RunResult grant =
      tree.Run({"-c", "-n", "UID=jdean.OU=People.DC=example.DC=com", "-t", admin, "-a",
                "telephoneNumber", "-r", "RC"});
  EXPECT_EQ(0, grant.exitCode) << grant.out << grant.err;
  EXPECT_NE(std::string::npos,
            grant.out.find("[RC] rights to [Telephone Number] of [UID=jdean] successfully granted"))
      << grant.out;
  EXPECT_EQ("3 uid=admin.ou=People.dc=example.dc=com Telephone Number\n",
            tree.Acl("uid=jdean.ou=People.dc=example.dc=com"));
  // -x finds the old value of the trustee typed with its types and replaces it.
  const RunResult replace =
      tree.Run({"-x", "-c", "-n", kJdoe, "-t", admin, "-a", "TELEPHONENUMBER", "-r", "RCW"});
  EXPECT_EQ(0, replace.exitCode) << replace.out << replace.err;
  EXPECT_NE(std::string::npos, replace.out.find("Old rights of [ R   ] cleared")) << replace.out;
  EXPECT_EQ("7 uid=admin.ou=People.dc=example.dc=com Telephone Number\n",
            tree.Acl("uid=jdoe.ou=People.dc=example.dc=com"));
  // -Z with the typeless name, the attribute by another LDAP name at the prompt: nothing of
  // Email Address to remove.
  const RunResult remove = tree.Run(
      {"-Z", "-c", "-n", "jdoe.People.example.com", "-t", "admin.People.example.com"}, "mail\n");
  EXPECT_NE(std::string::npos, remove.out.find("Attribute:  "));
  EXPECT_NE(std::string::npos, remove.out.find("[Email Address]")) << remove.out;
  EXPECT_EQ(0, remove.exitCode) << remove.out << remove.err;
  EXPECT_EQ("7 uid=admin.ou=People.dc=example.dc=com Telephone Number\n",
            tree.Acl("uid=jdoe.ou=People.dc=example.dc=com"));
  const RunResult removePhone = tree.Run({"-Z", "-c", "-n", "jdoe.People.example.com", "-t",
                                          "admin.People.example.com", "-a", "telephoneNumber"});
  EXPECT_EQ(0, removePhone.exitCode) << removePhone.out << removePhone.err;
  EXPECT_EQ("", tree.Acl("uid=jdoe.ou=People.dc=example.dc=com"));
}

TEST(EngineAdminNames, WildcardsMatchTheNamesTheScreenShows) {
  EngineTree tree(kExample);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> headings;
  };
  const Case kCases[] = {
      // The naming value of a uid entry, and no longer only its cn.
      {{"-n", "jd*.People.example.com"}, {"User: jdoe.People.example.com", "User: jdean.People.example.com"}},
      {{"-n", "jdo*.People.example.com"}, {"User: jdoe.People.example.com"}},
      {{"-n", "John*.People.example.com"}, {"User: jdoe.People.example.com"}},
      // A dc entry by its naming value, a cn entry as always.
      {{"-n", "ex*.com"}, {"domain: example.com"}},
      {{"-n", "St*.example.com"}, {"Group: Staff.example.com"}},
      {{"-s", "-n", "*n.example.com"}, {"User: jdean.People.example.com", "User: admin.People.example.com"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = {"-v", "-c"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = tree.Run(args);
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_EQ(c.headings, Headings(run.out)) << run.out;
  }
}

TEST(EngineAdminNames, ANameInLdapsCommaFormThatIsNotFoundGetsTheDottedForm) {
  EngineTree tree(kExample);
  const RunResult target = tree.Run({"-v", "-c", "-n", "uid=jdoe,ou=People,dc=example,dc=com"});
  EXPECT_EQ(1, target.exitCode);
  EXPECT_NE(std::string::npos, target.out.find("Check that your context is correct.\n"));
  EXPECT_EQ("Hint: NDS names are written with dots, not commas: "
            "uid=jdoe.ou=People.dc=example.dc=com\n",
            target.err);
  const RunResult context =
      tree.Run({"-v", "-c", "-n", "jd*"}, "", "ou=People, dc=example, dc=com");
  EXPECT_EQ(1, context.exitCode);
  EXPECT_EQ("Hint: NDS names are written with dots, not commas: ou=People.dc=example.dc=com\n",
            context.err);
  // The dotted form works.
  const RunResult dotted =
      tree.Run({"-v", "-c", "-n", "jd*"}, "", "ou=People.dc=example.dc=com");
  EXPECT_EQ(0, dotted.exitCode) << dotted.out << dotted.err;
  EXPECT_EQ("", dotted.err);
  EXPECT_EQ(2u, Headings(dotted.out).size()) << dotted.out;
}

TEST(EngineAdminNames, AListingLeavesNoFileBesideTheTree) {
  LARKSPUR_FILE_ONLY();
  EngineTree tree(kExample);
  const RunResult run = tree.Run({"-v", "-s", "-c", "-n", "*.example.com"});
  EXPECT_EQ(0, run.exitCode) << run.out << run.err;
  const RunResult none = tree.Run({"-c", "-n", kJdoe, "-t", "admin.People.example.com", "-a",
                                   "Telephone_Number", "-r", "R"});
  EXPECT_NE(std::string::npos, none.out.find("Not changed")) << none.out;
  EXPECT_EQ(kExample, tree.Tree());
  EXPECT_EQ("", tree.Dir().Read("tree.ldif.journal"));
  EXPECT_NE(0, access(tree.Dir().File("tree.ldif.journal").c_str(), F_OK));
}

}  // namespace
}  // namespace larkspur::testing
