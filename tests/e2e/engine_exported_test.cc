// Directories as they are exported: a slapcat export of dc=example,dc=com, whose components
// above the suffix are in no record, people named by uid, and one named by a multi-valued RDN.
// On the server pass the export is slapadded into a server of its own with that suffix.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/engine_fixture.h"

namespace larkspur::testing {
namespace {

// The operational attributes slapcat writes for every entry.
std::string Stamps(int n) {
  const std::string id = std::to_string(1000 + n);
  return "structuralObjectClass: SOC\nentryUUID: 6f1e2a4c-0000-1000-8000-00000000" + id +
         "\ncreatorsName: cn=admin,dc=example,dc=com\ncreateTimestamp: 20270101000000Z\n"
         "entryCSN: 20270101000000.00" + id + "Z#000000#000#000000\n"
         "modifiersName: cn=admin,dc=example,dc=com\nmodifyTimestamp: 20270101000000Z\n";
}

std::string Record(const std::string& dn, const std::string& lines, const std::string& soc,
                   int n) {
  std::string stamps = Stamps(n);
  stamps.replace(stamps.find("SOC"), 3, soc);
  return "dn: " + dn + "\n" + lines + stamps + "\n";
}

const std::string kPeople = "ou=People,dc=example,dc=com";

const std::string kExport =
    Record("dc=example,dc=com",
           "objectClass: top\nobjectClass: dcObject\nobjectClass: organization\no: Example\n"
           "dc: example\n",
           "organization", 1) +
    Record(kPeople, "objectClass: top\nobjectClass: organizationalUnit\nou: People\n",
           "organizationalUnit", 2) +
    Record("uid=jdoe," + kPeople,
           "objectClass: top\nobjectClass: inetOrgPerson\ncn: John Doe\nsn: Doe\nuid: jdoe\n"
           "ACL: 2#subtree#uid=admin," + kPeople + "#Telephone Number\n",
           "inetOrgPerson", 3) +
    Record("uid=admin," + kPeople,
           "objectClass: top\nobjectClass: inetOrgPerson\ncn: Ann Admin\nsn: Admin\nuid: admin\n",
           "inetOrgPerson", 4) +
    Record("cn=Barbara Jensen+uid=bjensen," + kPeople,
           "objectClass: top\nobjectClass: inetOrgPerson\ncn: Barbara Jensen\nsn: Jensen\n"
           "uid: bjensen\n",
           "inetOrgPerson", 5);

const std::vector<std::string> kSuffixes = {"dc=example,dc=com"};

// The object headings of a listing, in order.
std::vector<std::string> Headings(const std::string& out) {
  std::vector<std::string> names;
  for (std::size_t at = out.find("\n\n     "); at != std::string::npos;
       at = out.find("\n\n     ", at + 1)) {
    const std::size_t start = at + 7;
    if (out[start] == ' ') continue;  // the context line stands further right
    names.push_back(out.substr(start, out.find('\n', start) - start));
  }
  return names;
}

TEST(EngineExported, AnExportIsListedWithTheContainersAboveItsSuffix) {
  EngineTree tree(kExport, kSuffixes);
  struct Case {
    std::vector<std::string> args;
    std::string context;
    std::vector<std::string> headings;
  };
  const Case kCases[] = {
      {{"-v", "-s", "-c", "-n", "*"},
       "",
       {"ObjectName: com", "Organization: example.com.[Root]",
        "Organizational Unit: People.example.com.[Root]", "User: jdoe.People.example.com.[Root]",
        "User: admin.People.example.com.[Root]",
        "User: Barbara Jensen+bjensen.People.example.com.[Root]"}},
      // The multi-valued RDN by any of its values, and by the name the screen shows.
      {{"-v", "-c", "-n", "bj*"}, "People.example.com", {"User: Barbara Jensen+bjensen.People.example.com"}},
      {{"-v", "-c", "-n", "Barb*"}, "People.example.com", {"User: Barbara Jensen+bjensen.People.example.com"}},
      {{"-v", "-c", "-n", "Barbara Jensen+bjensen"}, "People.example.com",
       {"User: Barbara Jensen+bjensen.People.example.com"}},
      {{"-v", "-c", "-n", "CN=Barbara Jensen+UID=bjensen.OU=People.DC=example.DC=com"}, "",
       {"User: Barbara Jensen+UID=bjensen.People.DC=example.DC=com"}},
      {{"-v", "-c", "-n", "jd*"}, "People.example.com", {"User: jdoe.People.example.com"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.back() + " in " + c.context);
    const RunResult run = tree.Run(c.args, "", c.context);
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_EQ(c.headings, Headings(run.out)) << run.out;
  }
}

TEST(EngineExported, GrantReplaceAndRemovalReachTheExportAndNeverTheContainersAboveIt) {
  EngineTree tree(kExport, kSuffixes);
  const std::string exported = tree.Tree();
  const std::string barbara = "CN=Barbara Jensen+UID=bjensen.OU=People.DC=example.DC=com";
  const std::string jdoe = "UID=jdoe.OU=People.DC=example.DC=com";
  // To the multi-valued RDN, by typed names and an LDAP attribute name.
  const RunResult grant =
      tree.Run({"-c", "-n", barbara, "-t", jdoe, "-a", "telephoneNumber", "-r", "RC"});
  EXPECT_EQ(0, grant.exitCode) << grant.out << grant.err;
  EXPECT_NE(std::string::npos,
            grant.out.find("[RC] rights to [Telephone Number] of [Barbara Jensen+UID=bjensen] "
                           "successfully granted to [.UID=jdoe.People.DC=example.DC=com]"))
      << grant.out;
  // The multi-valued RDN as the trustee, by its typeless name.
  const RunResult trustee = tree.Run(
      {"-c", "-n", "jdoe", "-t", "Barbara Jensen+bjensen", "-a", "Surname", "-r", "R"}, "",
      "People.example.com");
  EXPECT_EQ(0, trustee.exitCode) << trustee.out << trustee.err;
  EXPECT_NE(std::string::npos, trustee.out.find("successfully granted to [.Barbara Jensen+bjensen.People.example.com]"))
      << trustee.out;
  // A container above the suffix is no object to change nor a trustee: the server's code, an
  // answer about the tree.
  const RunResult container =
      tree.Run({"-c", "-n", ".com", "-t", jdoe, "-a", "Surname", "-r", "R"});
  EXPECT_EQ(0, container.exitCode) << container.out << container.err;
  EXPECT_NE(std::string::npos, container.out.find("Object [com] does not exist  *or*"))
      << container.out;
  const RunResult asTrustee =
      tree.Run({"-c", "-n", jdoe, "-t", ".com", "-a", "Surname", "-r", "R"});
  EXPECT_EQ(0, asTrustee.exitCode) << asTrustee.out << asTrustee.err;
  EXPECT_NE(std::string::npos, asTrustee.out.find("Trustee [.com] does not exist."))
      << asTrustee.out;

  EXPECT_EQ("3 uid=jdoe.ou=People.dc=example.dc=com Telephone Number\n", tree.Acl(barbara));
  EXPECT_EQ("2 uid=admin.ou=People.dc=example.dc=com Telephone Number\n"
            "2 cn+uid=Barbara Jensen+bjensen.ou=People.dc=example.dc=com Surname\n",
            tree.Acl(jdoe));
  // A replace and a removal by the multi-valued trustee, undone as they were made.
  const RunResult replace = tree.Run(
      {"-x", "-c", "-n", "jdoe", "-t", "Barbara Jensen+bjensen", "-a", "Surname", "-r", "RCW"}, "",
      "People.example.com");
  EXPECT_EQ(0, replace.exitCode) << replace.out << replace.err;
  EXPECT_EQ("2 uid=admin.ou=People.dc=example.dc=com Telephone Number\n"
            "7 cn+uid=Barbara Jensen+bjensen.ou=People.dc=example.dc=com Surname\n",
            tree.Acl(jdoe));
  const RunResult removal = tree.Run(
      {"-Z", "-c", "-n", "*", "-t", "Barbara Jensen+bjensen", "-a", "Surname"}, "",
      "People.example.com");
  EXPECT_EQ(0, removal.exitCode) << removal.out << removal.err;
  EXPECT_EQ("2 uid=admin.ou=People.dc=example.dc=com Telephone Number\n", tree.Acl(jdoe));
  if (!RunsOnServer()) {
    // The changed entries keep every other line; the others go back byte for byte, and the
    // containers above the suffix are never written.
    // An added value ends an entry that had none; what was added and removed again is gone.
    std::string after = exported;
    const std::string jdoeAcl = "ACL: 2#subtree#uid=admin," + kPeople + "#Telephone Number\n";
    after.insert(after.size() - 1, "ACL: 3#subtree#uid=jdoe," + kPeople + "#Telephone Number\n");
    EXPECT_EQ(after, tree.Tree());
  }
}


// What no export makes a tree is refused whole, in one line naming the file, the line and the
// fault, and the file is left as it was with nothing beside it. (An entry's parent always has
// one component fewer, so no dns make a loop; a parent named twice is the repeated dn.)
TEST(EngineExported, AFileNoTreeCanBeIsRefusedWholeInOneLine) {
  LARKSPUR_FILE_ONLY();
  const std::string kUser = "objectClass: inetOrgPerson\n";
  struct Case {
    const char* what;
    std::string text;
    std::string line;  // the client's line on standard error, after "tree.ldif:"
  };
  const Case kCases[] = {
      {"a repeated dn", kExport + "dn: UID=JDoe," + kPeople + "\n" + kUser,
       "70: repeated dn (first at line 27)"},
      {"a repeated multi-valued dn",
       kExport + "dn: CN=barbara jensen+UID=bjensen," + kPeople + "\n" + kUser,
       "70: repeated dn (first at line 56)"},
      {"a suffix's container given as an entry twice",
       "dn: dc=example,dc=com\n\ndn: dc=com\n\ndn: DC=com\n", "5: repeated dn (first at line 3)"},
      {"a repeated type in a multi-valued RDN",
       kExport + "dn: cn=Barbara+uid=bj+CN=Babs," + kPeople + "\n" + kUser,
       "70: bad dn \"cn=Barbara+uid=bj+CN=Babs," + kPeople +
           "\" (multi-valued RDN with the type CN twice)"},
      // Typed and joined, "CN=" + 201 + "+uid=" + 20 + ".OU=People.DC=example.DC=com": 257.
      {"a name over 256 characters once joined",
       kExport + "dn: cn=" + std::string(201, 'x') + "+uid=" + std::string(20, 'y') + "," +
           kPeople + "\n" + kUser,
       "70: bad dn \"cn=" + std::string(201, 'x') + "+uid=" + std::string(20, 'y') + "," +
           kPeople + "\" (name longer than 256 characters once the values of its multi-valued "
           "RDN are joined)"},
      {"no LDIF at all", "\x7f" "ELF\x02\x01\x01\n", "1: line is not \"attribute: value\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EngineTree tree(c.text);
    const RunResult run = tree.Run({"-v", "-s", "-c", "-n", "*"});
    EXPECT_EQ(1, run.exitCode) << run.out;
    EXPECT_EQ(tree.TreePath() + ":" + c.line + "\n", run.err);
    EXPECT_EQ(c.text, tree.Tree());
    EXPECT_EQ("", tree.Dir().Read("tree.ldif.journal"));
  }
}

}  // namespace
}  // namespace larkspur::testing
