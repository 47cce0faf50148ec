/*
 * Checks that a star typed with a backslash keeps it in the canonical name while a bare star stays
 * a wildcard, first through NWDSCanonicalizeName, then on KeepTypedStarEscapes, which edits the
 * canonical name in place.
 */
#include "directory/client/typed_stars.h"

#include <gtest/gtest.h>

#include <string>

#include "directory/nwds.h"
#include "support/fake_client.h"

namespace larkspur {
namespace {

class TypedStars : public testing::FakeClientTest {};

TEST_F(TypedStars, ATypedEscapedStarStaysEscapedInTheCanonicalName) {
  Start("Sales.Acme");
  struct Case {
    const char* name;
    const char* canonical;
  };
  // A trailing dot drops Sales from the context, and a leading dot keeps the whole context out.
  const Case kCases[] = {
      {"st\\**", "CN=st\\**.OU=Sales.O=Acme"},
      {"*\\*.East", "CN=*\\*.OU=East.OU=Sales.O=Acme"},
      {"x)(cn\\=*.", "CN=x)(cn\\=*.O=Acme"},
      {".a\\*\\.b\\*c*.Acme", "CN=a\\*\\.b\\*c*.O=Acme"},
      {"st**", "CN=st**.OU=Sales.O=Acme"},
  };
  char canonical[MAX_DN_CHARS + 1] = {};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(SUCCESSFUL, NWDSCanonicalizeName(context, c.name, canonical));
    EXPECT_STREQ(c.canonical, canonical);
  }
}

TEST(KeepTypedStarEscapes, LeavesTheContextsStarsAndTheOtherEscapesAsTheyAre) {
  std::string canonical = "CN=a*b*.OU=x\\.y*.O=Acme";
  // Of the three stars only the first was typed escaped; the one in y* comes from the context.
  KeepTypedStarEscapes("a\\*b*", &canonical);
  EXPECT_EQ("CN=a\\*b*.OU=x\\.y*.O=Acme", canonical);
  canonical = "CN=\\\\*";
  KeepTypedStarEscapes("\\\\*", &canonical);
  EXPECT_EQ("CN=\\\\*", canonical) << "an escaped backslash before a wildcard";
}

}  // namespace
}  // namespace larkspur
