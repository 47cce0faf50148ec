#include "directory/server/given_objects.h"

#include <gtest/gtest.h>

#include <string>

namespace larkspur {
namespace {

DirName Child(const std::string& type, const std::string& value,
              const std::string& parent = "Users") {
  return {{type, value}, {"ou", parent}, {"o", "Acme"}};
}

using Seen = GivenObjects::Seen;

TEST(GivenObjects, ANameComesOnceWhateverItsLetterCase) {
  GivenObjects given;
  EXPECT_EQ(Seen::Alone, given.Add(Child("cn", "Bob")));
  EXPECT_EQ(Seen::Again, given.Add(Child("CN", "bOB")));
  EXPECT_EQ(Seen::Again, given.Add({{"cn", "Bob"}, {"OU", "users"}, {"o", "ACME"}}));
  // Below another parent, or with another value, it is another object.
  EXPECT_EQ(Seen::Alone, given.Add(Child("cn", "Bob", "Sales")));
  EXPECT_EQ(Seen::Alone, given.Add(Child("cn", "Bobby")));
}

TEST(GivenObjects, ASiblingOfTheSameNamingValueUnderAnotherTypeIsShared) {
  GivenObjects given;
  EXPECT_EQ(Seen::Alone, given.Add(Child("cn", "Box")));
  EXPECT_EQ(Seen::Shared, given.Add(Child("uid", "BOX")));
  EXPECT_EQ(Seen::Again, given.Add(Child("uid", "box")));
  // The parent's components, each after its length, cannot run into the value's.
  EXPECT_EQ(Seen::Alone, given.Add({{"ou", "Box"}, {"ou", "Users,o=Acme"}}));
}

TEST(GivenObjects, AnUnlistedEntryOrANameOfAnotherTypeMakesTheNamesShared) {
  GivenObjects given;
  given.NoteUnlisted(Child("l", "Box"));
  EXPECT_TRUE(given.IsUnlisted(Child("ou", "box")));
  EXPECT_EQ(Seen::Shared, given.Add(Child("ou", "Box")));
  given.ForgetUnlisted();
  EXPECT_FALSE(given.IsUnlisted(Child("ou", "box")));
  EXPECT_EQ(Seen::Alone, given.Add(Child("cn", "Crate")));
  // A type outside the naming types: whose siblings' values are not told apart by type.
  EXPECT_EQ(Seen::Shared, given.Add(Child("sn", "Smith")));
  EXPECT_EQ(Seen::Again, given.Add(Child("SN", "smith")));
  EXPECT_EQ(Seen::Shared, given.Add(Child("cn", "Other")));
}

TEST(GivenObjects, ManyNamesAreEachGivenOnceAsTheTablesGrow) {
  GivenObjects given;
  for (int i = 0; i < 200000; ++i) {
    ASSERT_EQ(Seen::Alone, given.Add(Child("cn", "U" + std::to_string(i)))) << i;
  }
  for (int i = 0; i < 200000; i += 997) {
    ASSERT_EQ(Seen::Again, given.Add(Child("cn", "u" + std::to_string(i)))) << i;
  }
}

}  // namespace
}  // namespace larkspur
