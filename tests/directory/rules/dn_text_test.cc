/*
 * Checks the conversion between DN text and tree names in both directions, and the lookup of
 * naming types. Values with special characters must survive the trip to text and back, and texts
 * that are no tree name must fail with a telling fault. The quick split for plain DNs is compared
 * with the LDAP library on random texts, where LibraryParts supplies the library's reading.
 */
#include "directory/rules/dn_text.h"

#include "directory/rules/rdn_values.h"

#include <gtest/gtest.h>
#include <ldap.h>

#include <random>

namespace larkspur {
namespace {

TEST(DnText, EveryValueSurvivesTheRoundTrip) {
  const char* const kValues[] = {
      "Bob",       "Field Sales", "a,b",           "a+b",        "a=b", "a\"b",
      "a\\b",      "a<b>c",       "a;b",           "#hash",      "a#b", " leading",
      "trailing ", "line\nbreak", "J\xC3\xBCrgen", "dn: o=Evil",
  };
  for (const char* value : kValues) {
    SCOPED_TRACE(value);
    // A name holds a value with its '\\' and '+' escaped, so that it reads as one value.
    std::string joined;
    AppendJoinedValue(value, &joined);
    const DirName name{{"cn", joined}, {"ou", "Sales"}, {"O", "Acme"}};
    std::string text;
    ASSERT_TRUE(NameToDnText(name, &text));
    DirName back;
    std::string fault;
    ASSERT_TRUE(DnTextToName(text, &back, &fault)) << text << ": " << fault;
    ASSERT_EQ(3u, back.size()) << text;
    // The value read back is compared with the joined form, not with the raw one, because a name
    // holds the escaped form. The types must keep their case, so O stays a capital.
    EXPECT_EQ(joined, back[0].value);
    EXPECT_EQ("cn", back[0].type);
    EXPECT_EQ("O", back[2].type);
  }
}

TEST(DnText, RefusesWhatIsNoTreeName) {
  struct Case {
    const char* text;
    const char* fault;
  };
  // The fault is matched by a part of its text. A type given twice in one RDN is refused even in
  // another case, as in cn=a+CN=b, and one empty value spoils the whole RDN, as in cn=a+sn=.
  const Case kCases[] = {
      {"", "empty DN"},
      {"cn=Bob,,o=Acme", "bad DN"},
      {"Bob", "bad DN"},
      {"1x=bob,o=Acme", "bad DN"},
      {"u_d=bob,o=Acme", "bad DN"},
      {"cn=a+CN=b,o=Acme", "multi-valued RDN with the type CN twice"},
      {"cn=a+sn=,o=Acme", "empty"},
      {"cn=#414243,o=Acme", "hex"},
      {"cn=,o=Acme", "empty"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    DirName name;
    std::string fault;
    EXPECT_FALSE(DnTextToName(c.text, &name, &fault));
    EXPECT_NE(std::string::npos, fault.find(c.fault)) << fault;
    // A refusal must leave the name empty, and with a null name the text is still checked and
    // refused.
    EXPECT_TRUE(name.empty());
    EXPECT_FALSE(DnTextToName(c.text, nullptr, &fault));
  }
  std::string text;
  EXPECT_FALSE(NameToDnText(DirName{{"", "Bob"}, {"o", "Acme"}}, &text));
}

TEST(DnText, AnyAttributeNamesAnEntryAsSpelled) {
  DirName name;
  std::string fault;
  ASSERT_TRUE(DnTextToName("uid=jdoe,DC=example,dc=com", &name, &fault)) << fault;
  ASSERT_EQ(3u, name.size());
  EXPECT_EQ("uid", name[0].type);
  EXPECT_EQ("jdoe", name[0].value);
  EXPECT_EQ("DC", name[1].type);
  EXPECT_EQ("dc", name[2].type);
  ASSERT_TRUE(DnTextToName("2.5.4.3=Bob,o=Acme", &name, &fault)) << fault;
  EXPECT_EQ("2.5.4.3", name[0].type);
  std::string text;
  ASSERT_TRUE(NameToDnText(DirName{{"uid", "j,doe"}, {"dc", "com"}}, &text));
  // The comma in the value is written as a hex escape, 2C being its ASCII code, so it cannot be
  // taken for the separator between RDNs.
  EXPECT_EQ("uid=j\\2Cdoe,dc=com", text);
}

TEST(DnText, KnowsWhichNamingTypeAnAttributeHolds) {
  struct Case {
    const char* attribute;
    int nds;   // NdsNamingType
    int held;  // HeldNamingType
  };
  // The two lookups part on long names: commonName gives -1 from NdsNamingType but 4 from
  // HeldNamingType, the same as cn. Both give -1 for uid, dc and an empty text.
  const Case kCases[] = {{"c", 0, 0},
                         {"O", 1, 1},
                         {"ou", 2, 2},
                         {"L", 3, 3},
                         {"cn", 4, 4},
                         {"commonName", -1, 4},
                         {"organizationalUnitName", -1, 2},
                         {"countryName", -1, 0},
                         {"uid", -1, -1},
                         {"dc", -1, -1},
                         {"", -1, -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.attribute);
    EXPECT_EQ(c.nds, NdsNamingType(c.attribute));
    EXPECT_EQ(c.held, HeldNamingType(c.attribute));
  }
}

// What the LDAP library reads from a DN: one type and value per RDN, or false for a DN it
// refuses or one with a multi-valued or hexadecimal RDN.
bool LibraryParts(const std::string& text, DirName* name) {
  name->clear();
  berval bv{text.size(), const_cast<char*>(text.data())};
  LDAPDN dn = nullptr;
  // An empty text can yield success with a null DN, so both are tested.
  if (ldap_bv2dn(&bv, &dn, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS || dn == nullptr) return false;
  bool ok = dn[0] != nullptr;
  for (int i = 0; ok && dn[i] != nullptr; ++i) {
    const LDAPAVA* ava = dn[i][0];
    // An RDN is an array of pointers ended by a null, so a second entry means a multi-valued RDN.
    // The strings are copied with their lengths, since ldap_dnfree releases the originals below.
    ok = dn[i][1] == nullptr && (ava->la_flags & LDAP_AVA_BINARY) == 0;
    name->push_back(NameComponent{std::string(ava->la_attr.bv_val, ava->la_attr.bv_len),
                                  std::string(ava->la_value.bv_val, ava->la_value.bv_len)});
  }
  ldap_dnfree(dn);
  return ok;
}

// The quick split of plain DNs must read every DN it takes exactly as the library does.
TEST(DnText, PlainSplitReadsWhatTheLibraryReads) {
  const std::string kBytes = "aZ9-= ,;+\\\"#<>._'x";
  // The fixed seed gives the same numbers in each run, so a failure can be repeated.
  std::mt19937 random(20261223);
  std::size_t taken = 0;
  for (int round = 0; round < 200000; ++round) {
    std::string text;
    // Mostly DN-shaped texts, so that many are plain, with a random byte changed now and then.
    const int parts = 1 + static_cast<int>(random() % 4);
    for (int p = 0; p < parts; ++p) {
      if (p > 0) text += random() % 3 == 0 ? ", " : ",";
      text += random() % 2 == 0 ? "cn" : "o-1";
      text += '=';
      for (int k = 1 + static_cast<int>(random() % 5); k > 0; --k) {
        text += kBytes[random() % kBytes.size()];
      }
    }
    // The text has at least four bytes here, such as cn=x, so the modulus is never zero.
    if (random() % 4 == 0) text[random() % text.size()] = kBytes[random() % kBytes.size()];
    PlainDn plain;
    // The split may refuse a text, even a valid one; only those it takes are compared.
    if (!SplitPlainDn(text, &plain)) continue;
    ++taken;
    SCOPED_TRACE(text);
    DirName library;
    ASSERT_TRUE(LibraryParts(text, &library));
    ASSERT_EQ(library.size(), plain.size);
    for (std::size_t i = 0; i < plain.size; ++i) {
      EXPECT_EQ(library[i].type, plain.parts[i].type);
      EXPECT_EQ(library[i].value, plain.parts[i].value);
    }
  }
  // Without a minimum the test would pass even if the split took nothing and no text were
  // compared.
  EXPECT_GT(taken, 5000u);
  PlainDn plain;
  EXPECT_TRUE(SplitPlainDn("cn=User000001,ou=Dept0,o=Bench", &plain));
  EXPECT_EQ(3u, plain.size);
  // Seventeen parts, each plain by itself, are refused for their number.
  EXPECT_FALSE(SplitPlainDn(
      "cn=a,o=b,ou=c,o=d,ou=e,o=f,ou=g,o=h,ou=i,o=j,ou=k,o=l,ou=m,o=n,ou=o,o=p,c=q", &plain));
}

}  // namespace
}  // namespace larkspur
