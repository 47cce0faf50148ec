/*
 * Checks that AnalyseName splits a typed name at the first separating dot into object and
 * container, drops the known type prefixes from both and gives "[Root]" when no container is left.
 */
#include "engine/name_analysis.h"

#include <gtest/gtest.h>

#include <string>

namespace larkspur {
namespace {

TEST(AnalyseName, SplitsObjectFromContainerAndTellsCountries) {
  struct Case {
    const char* canonName;
    std::int16_t is_country;
    const char* oName;
    const char* baseContext;
  };
  // The type of the first part alone decides is_country: "C=U*" gives 1, "OU=D*.O=Org.C=XX" gives
  // 0. A leading dot is skipped, a dot after a backslash does not split, and an unknown type such
  // as X= stays in the text.
  const Case kCases[] = {
      {"CN=J*.OU=Dept.O=Org", 0, "J*", "Dept.Org"},
      {"CN=Admin.O=Org", 0, "Admin", "Org"},
      {"O=A*", 0, "A*", "[Root]"},
      {"C=U*", 1, "U*", "[Root]"},
      {"c=u*", 1, "u*", "[Root]"},
      {"CN=C*.O=Org", 0, "C*", "Org"},
      {"OU=D*.O=Org.C=XX", 0, "D*", "Org.XX"},
      {"CN=X.", 0, "X", "[Root]"},
      {".CN=X.O=Org", 0, "X", "Org"},
      {"CN=X..O=Org", 0, "X", ".Org"},
      {"cN=x.Ou=y", 0, "x", "y"},
      {"CN=Ann.L=Town.O=Org", 0, "Ann", "Town.Org"},
      {"CN=Ann.OU=Field Sales.O=Acme", 0, "Ann", "Field Sales.Acme"},
      {"CN=A\\.B.O=Org", 0, "A\\.B", "Org"},
      {"CN=Ann.X=Odd.O=Org", 0, "Ann", "X=Odd.Org"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.canonName);
    const NameParts parts = AnalyseName(c.canonName);
    EXPECT_EQ(c.is_country, parts.is_country);
    EXPECT_EQ(std::string(c.oName), parts.oName);
    EXPECT_EQ(std::string(c.baseContext), parts.baseContext);
  }
}

TEST(AnalyseName, KeepsTheLongestNamesWhole) {
  const std::string object(64, 'o');
  std::string container;
  while (container.size() < 160) container += "OU=" + std::string(20, 'c') + ".";
  container += "O=Org";
  const std::string canonName = "CN=" + object + "." + container;
  // Seven parts of 24 characters and "O=Org" make a container of 173, so the whole name has 3 + 64
  // + 1 + 173 = 241 characters.
  ASSERT_LE(canonName.size(), 256u);
  const NameParts parts = AnalyseName(canonName.c_str());
  EXPECT_EQ(object, parts.oName);
  std::string typeless = container;
  // Erasing the prefixes anywhere is enough here, since the filler letters cannot form one.
  for (const std::string prefix : {"OU=", "O="}) {
    for (std::size_t at = typeless.find(prefix); at != std::string::npos;
         at = typeless.find(prefix)) {
      typeless.erase(at, prefix.size());
    }
  }
  EXPECT_EQ(typeless, parts.baseContext);
}

}  // namespace
}  // namespace larkspur
