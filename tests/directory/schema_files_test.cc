// The project's schema in its three forms (examples/ldap: larkspur.schema for slapd.conf,
// larkspur.ldif for cn=config, 98larkspur.ldif for 389 Directory Server) holds the same
// definitions, and 389 takes them as they are.

#include <gtest/gtest.h>

#include <ldap.h>
#include <ldap_schema.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "directory/file/ldif_reader.h"
#include "support/run_larkspur.h"
#include "support/shared_server.h"

namespace larkspur::testing {
namespace {

// The definitions of one schema file: attribute types and object classes, each as libldap
// writes it back, without extensions (389 marks its own with X-ORIGIN).
struct Definitions {
  std::vector<std::string> attributeTypes;
  std::vector<std::string> objectClasses;
};

std::string CanonicalAttributeType(const std::string& text) {
  int code = 0;
  const char* where = nullptr;
  LDAPAttributeType* type =
      ldap_str2attributetype(text.c_str(), &code, &where, LDAP_SCHEMA_ALLOW_NONE);
  if (type == nullptr) return "unreadable: " + text;
  // Extensions (X-ORIGIN, ...) differ from one server's form to another's: the text is written
  // without them, which are put back for the free that follows.
  LDAPSchemaExtensionItem** extensions = type->at_extensions;
  type->at_extensions = nullptr;
  char* written = ldap_attributetype2str(type);
  type->at_extensions = extensions;
  std::string canonical = written != nullptr ? written : "";
  ldap_memfree(written);
  ldap_attributetype_free(type);
  return canonical;
}

std::string CanonicalObjectClass(const std::string& text) {
  int code = 0;
  const char* where = nullptr;
  LDAPObjectClass* oc = ldap_str2objectclass(text.c_str(), &code, &where, LDAP_SCHEMA_ALLOW_NONE);
  if (oc == nullptr) return "unreadable: " + text;
  LDAPSchemaExtensionItem** extensions = oc->oc_extensions;
  oc->oc_extensions = nullptr;
  char* written = ldap_objectclass2str(oc);
  oc->oc_extensions = extensions;
  std::string canonical = written != nullptr ? written : "";
  ldap_memfree(written);
  ldap_objectclass_free(oc);
  return canonical;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Reads the values of the attributes named typeName and className in an LDIF text.
Definitions FromLdif(const std::string& text, std::string_view typeName,
                     std::string_view className) {
  Definitions found;
  LdifRecordReader record(text);
  while (record.NextRecord()) {
    LdifAttribute line;
    std::string fault;
    unsigned long faultLine = 0;
    LdifStep step;
    while ((step = record.Next(&line, &fault, &faultLine)) == LdifStep::Attribute) {
      const std::string value(line.value);
      if (SameNoCase(line.type, typeName)) found.attributeTypes.push_back(CanonicalAttributeType(value));
      if (SameNoCase(line.type, className)) found.objectClasses.push_back(CanonicalObjectClass(value));
    }
    EXPECT_NE(LdifStep::Fault, step) << fault << " at line " << faultLine;
    record.SkipRecord();
  }
  return found;
}

// Reads the attributetype and objectclass statements of a slapd.conf include file: each runs
// from its keyword to the line that closes its parentheses.
Definitions FromSlapdConf(const std::string& text) {
  Definitions found;
  std::string statement, keyword;
  int depth = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (statement.empty()) {
      if (line.empty() || line[0] == '#') continue;
      const std::size_t space = line.find_first_of(" \t");
      keyword = line.substr(0, space);
      statement = space == std::string::npos ? "" : line.substr(space);
    } else {
      statement += " " + line;
    }
    depth = 0;
    for (char c : statement) depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    if (depth > 0 || statement.find('(') == std::string::npos) continue;
    // libldap's parser takes spaces only between the parts.
    std::replace(statement.begin(), statement.end(), '\t', ' ');
    statement.erase(0, statement.find('('));
    if (SameNoCase(keyword, "attributetype")) {
      found.attributeTypes.push_back(CanonicalAttributeType(statement));
    } else if (SameNoCase(keyword, "objectclass")) {
      found.objectClasses.push_back(CanonicalObjectClass(statement));
    } else {
      ADD_FAILURE() << "unknown statement " << keyword;
    }
    statement.clear();
  }
  EXPECT_TRUE(statement.empty()) << "unclosed statement " << statement;
  return found;
}

TEST(SchemaFiles, TheThreeFormsHoldTheSameDefinitionsAnd389TakesThem) {
  const Definitions conf = FromSlapdConf(SourceFile("examples/ldap/larkspur.schema"));
  ASSERT_EQ(1u, conf.attributeTypes.size());
  ASSERT_EQ(2u, conf.objectClasses.size());
  EXPECT_NE(std::string::npos, conf.attributeTypes[0].find("NAME 'ACL'"));
  EXPECT_NE(std::string::npos, conf.objectClasses[0].find("NAME 'larkspurAclHolder'"));

  const Definitions config = FromLdif(SourceFile("examples/ldap/larkspur.ldif"),
                                      "olcAttributeTypes", "olcObjectClasses");
  EXPECT_EQ(conf.attributeTypes, config.attributeTypes);
  EXPECT_EQ(conf.objectClasses, config.objectClasses);
  const Definitions ds389 =
      FromLdif(SourceFile("examples/ldap/98larkspur.ldif"), "attributeTypes", "objectClasses");
  EXPECT_EQ(conf.attributeTypes, ds389.attributeTypes);
  EXPECT_EQ(conf.objectClasses, ds389.objectClasses);

  // The private 389 server loads the file from its schema folder; its cn=schema then holds
  // each definition as written.
  std::string error;
  PrivateServer* server = SharedServer(ServerKind::Ds389, &error);
  ASSERT_NE(nullptr, server) << error;
  const RunResult schema = server->AsManager({"ldapsearch", "-LLL", "-o", "ldif-wrap=no", "-b",
                                              "cn=schema", "-s", "base", "attributeTypes",
                                              "objectClasses"});
  ASSERT_EQ(0, schema.exitCode) << schema.err;
  const Definitions served = FromLdif(schema.out, "attributeTypes", "objectClasses");
  for (const std::string& type : conf.attributeTypes) {
    EXPECT_EQ(1, std::count(served.attributeTypes.begin(), served.attributeTypes.end(), type))
        << type;
  }
  for (const std::string& oc : conf.objectClasses) {
    EXPECT_EQ(1, std::count(served.objectClasses.begin(), served.objectClasses.end(), oc)) << oc;
  }
}

}  // namespace
}  // namespace larkspur::testing
