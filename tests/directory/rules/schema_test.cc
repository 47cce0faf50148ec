#include "directory/rules/schema.h"

#include <gtest/gtest.h>

namespace larkspur {
namespace {

TEST(KnownAttributes, KnowsTheBaseSchemaAndWhatIsAdded) {
  KnownAttributes known;
  for (const char* name : {"Full Name", "full name", "TELEPHONE NUMBER", "[entry rights]",
                           "[SMS Rights]", "ACL", "l"}) {
    EXPECT_TRUE(known.IsKnown(name)) << name;
  }
  EXPECT_FALSE(known.IsKnown("Shoe Size"));
  EXPECT_FALSE(known.IsKnown("Full  Name"));
  known.Add("Shoe Size");
  EXPECT_TRUE(known.IsKnown("SHOE SIZE"));
}

}  // namespace
}  // namespace larkspur
