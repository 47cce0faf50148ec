/*
 * Checks the conversion of LDIF with NDS class names into LDIF that an LDAP server accepts. The
 * tests hand whole texts to ServerLdif and compare the whole result, so the order of lines, the
 * blanks and the folding count as much as the values. They cover converted records, records passed
 * through untouched, the option naming the ACL attribute, and the checked-in server sample against
 * a fresh conversion.
 */
#include "support/server_ldif.h"

#include <gtest/gtest.h>

#include "support/run_larkspur.h"

namespace larkspur::testing {
namespace {

// Each case pairs an input with its exact output.
TEST(ServerLdif, GivesEveryEntryLdapClassesAndTheValuesTheyRequire) {
  struct Case {
    const char* what;
    std::string file;
    std::string server;
  };
  // Added classes follow the last class line, and other added values go to the end of the record,
  // the naming value first and then what the classes still require. For uid=bob that gives uid, cn
  // and sn in this order. With cn=x+sn=y the name itself supplies the surname, so none is derived
  // from x.
  const Case kCases[] = {
      {"a user gets its naming value and a surname from it",
       "dn: cn=Bob,o=Acme\nobjectClass: User\n",
       "dn: cn=Bob,o=Acme\nobjectClass: inetOrgPerson\ncn: Bob\nsn: Bob\n"},
      {"a surname comes from the first common name; the naming value keeps the name in use",
       "dn: cn=Jim,o=Acme\nobjectClass: User\ncommonName: James\n",
       "dn: cn=Jim,o=Acme\nobjectClass: inetOrgPerson\ncommonName: James\ncommonName: Jim\n"
       "sn: James\n"},
      {"a naming value the entry has in another case is not added again",
       "dn: cn=Bob,o=Acme\nobjectClass: inetOrgPerson\ncn:  bob \nsn: Smith\n",
       "dn: cn=Bob,o=Acme\nobjectClass: inetOrgPerson\ncn:  bob \nsn: Smith\n"},
      {"a group without members has itself as member",
       "dn: cn=Team,o=Acme\nobjectClass: Group\n",
       "dn: cn=Team,o=Acme\nobjectClass: groupOfNames\ncn: Team\nmember: cn=Team,o=Acme\n"},
      {"the ACL holder class comes with ACL values, in any letter case",
       "dn: ou=Sales,o=Acme\nobjectClass: Organizational Unit\n"
       "acl: 2#entry#[Public]#Description\n",
       "dn: ou=Sales,o=Acme\nobjectClass: organizationalUnit\nobjectClass: larkspurAclHolder\n"
       "acl: 2#entry#[Public]#Description\nou: Sales\n"},
      {"an entry of class Top, or of no class, is a larkspurTop",
       "dn: cn=Thing,o=Acme\nobjectClass: Top\nACL: 1#entry#[Public]#CN\n",
       "dn: cn=Thing,o=Acme\nobjectClass: top\nobjectClass: larkspurTop\n"
       "objectClass: larkspurAclHolder\nACL: 1#entry#[Public]#CN\ncn: Thing\n"},
      {"no class", "dn: o=A\n", "dn: o=A\nobjectClass: larkspurTop\no: A\n"},
      {"countries and localities", "dn: c=UK\nobjectClass: Country\n\ndn: l=Leeds,c=UK\n"
       "objectClass: Locality\n",
       "dn: c=UK\nobjectClass: country\nc: UK\n\ndn: l=Leeds,c=UK\nobjectClass: locality\n"
       "l: Leeds\n"},
      {"an LDAP class stays and gets what it requires",
       "dn: uid=bob,o=A\nobjectClass: top\nobjectClass: inetOrgPerson\n",
       "dn: uid=bob,o=A\nobjectClass: top\nobjectClass: inetOrgPerson\nuid: bob\ncn: bob\n"
       "sn: bob\n"},
      {"a naming attribute the classes do not allow brings extensibleObject",
       "dn: cn=Sales,o=Acme\nobjectClass: Organizational Unit\n",
       "dn: cn=Sales,o=Acme\nobjectClass: organizationalUnit\nobjectClass: extensibleObject\n"
       "cn: Sales\nou: Sales\n"},
      {"every value of a multi-valued name", "dn: cn=x+sn=y,o=A\nobjectClass: User\n",
       "dn: cn=x+sn=y,o=A\nobjectClass: inetOrgPerson\ncn: x\nsn: y\n"},
      {"base64 stays as written; a naming value that is no plain text is written base64",
       "dn:: Y249SsO8cmdlbixvPUFjbWU=\nobjectClass: User\ndescription:: IGxlYWRpbmc=\n",
       "dn:: Y249SsO8cmdlbixvPUFjbWU=\nobjectClass: inetOrgPerson\n"
       "description:: IGxlYWRpbmc=\ncn:: SsO8cmdlbg==\nsn:: SsO8cmdlbg==\n"},
      {"comments, folded lines and the place of the classes stay",
       "version: 1\ndn: cn=Bob,o=Acme\n# a comment\ncn: Bob\nobjectClass: U\n ser\n"
       "description: fol\n ded\n",
       "version: 1\ndn: cn=Bob,o=Acme\n# a comment\ncn: Bob\nobjectClass: inetOrgPerson\n"
       "description: fol\n ded\nsn: Bob\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.server, ServerLdif(c.file));
  }
}

// A change record, a broken base64 value, a line without a colon and an unparsable dn each leave
// their record as it was. The good record at the end shows that conversion goes on after them.
TEST(ServerLdif, KeepsTheRecordsItDoesNotConvertAndWhatLiesBetween) {
  // The text ends without a line break on purpose; the converted last record gets one.
  const std::string kText =
      "version: 1\n\n# a block of comments\n\n\n"
      "dn: cn=Bob,o=Acme\nchangetype: modify\nadd: ACL\nACL: 1#entry#[Public]#CN\n-\n\n"
      "dn: o=A\nx:: Qm9=i\n\n"
      "no colon here\n\n"
      "dn: not a dn\nobjectClass: User\n\n"
      "dn: o=Last\nobjectClass: Organization\no: Last";
  // Everything before the last record is expected byte for byte, including the runs of blank lines
  // and the comment.
  EXPECT_EQ(kText.substr(0, kText.find("dn: o=Last")) +
                "dn: o=Last\nobjectClass: organization\no: Last\n",
            ServerLdif(kText));
}

// With another attribute named as the ACL holder, ACL is an ordinary attribute and brings no
// larkspurAclHolder class.
TEST(ServerLdif, TakesTheAclAttributeFromItsOptions) {
  ServerLdifOptions options;
  options.aclAttribute = "trusteeRights";
  EXPECT_EQ("dn: o=A\nobjectClass: organization\nACL: 1#entry#[Public]#CN\no: A\n",
            ServerLdif("dn: o=A\nobjectClass: Organization\nACL: 1#entry#[Public]#CN\n", options));
}

TEST(ServerLdif, TheServerSampleTreeIsTheSampleTreeConverted) {
  // examples/ldap/make_server_tree.sh writes it; this fails when the two drift apart.
  const std::string server = SourceFile("examples/ldap/acme.ldif");
  const std::string converted = ServerLdif(SourceFile("examples/acme.ldif"));
  // The server file has a heading of its own, so it must be longer. This has to stop the test on
  // failure: the subtraction below would otherwise wrap around and substr would throw.
  ASSERT_GT(server.size(), converted.size());
  EXPECT_EQ('#', server[0]);
  // Just the tail is compared, which leaves the heading free to change.
  EXPECT_EQ(converted, server.substr(server.size() - converted.size()))
      << "run examples/ldap/make_server_tree.sh";
}

}  // namespace
}  // namespace larkspur::testing
