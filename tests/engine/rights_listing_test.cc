#include "engine/rights_listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "directory/nwds.h"
#include "engine/acl_value_storage.h"
#include "engine/modify_object.h"
#include "engine/run_settings.h"
#include "pc/display_device.h"
#include "support/run_larkspur.h"

namespace larkspur {
namespace {

bool NoStorage(std::size_t) { return false; }

// Brings up the client on the tree and lists Bob's ACL as a run with -v -c does. Runs in the
// child of a death test: plain output goes to standard error, where the test reads it.
void ListBob(const std::string& treePath, StorageCheck check) {
  UseDisplay(nullptr);
  dup2(2, 1);
  setenv("LARKSPUR_DIRECTORY", treePath.c_str(), 1);
  if (NWCallsInit(nullptr, nullptr) != 0) std::exit(3);
  runSettings.context = NWDSCreateContext();
  runSettings.contextCreated = 1;
  std::uint32_t flags = 0;
  NWDSGetContext(runSettings.context, DCK_FLAGS, &flags);
  flags |= DCV_TYPELESS_NAMES;
  NWDSSetContext(runSettings.context, DCK_FLAGS, &flags);
  runSettings.viewOnly = 1;
  runSettings.clearFirst = 1;
  runSettings.continuousScroll = 1;
  SetAclStorageCheck(check);
  char trustee[kTrusteeCanonSize] = "R";
  ModifyObject("R", 2, "R", "Bob.Acme", "CN=Bob.O=Acme", trustee);
  std::fprintf(stderr, "returned\n");
  std::exit(0);
}

class AclStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("tree.ldif",
               "dn: o=Acme\nobjectClass: organization\n\n"
               "dn: cn=Bob,o=Acme\nobjectClass: inetOrgPerson\n"
               "ACL: 1#entry#[Public]#[Entry Rights]\n\n");
  }
  std::string TreePath() const { return dir_.File("tree.ldif"); }

 private:
  testing::ScratchDir dir_;
};

TEST_F(AclStorageTest, NoStorageForAValueEndsTheRunWithCodeOne) {
  EXPECT_EXIT(ListBob(TreePath(), NoStorage), ::testing::ExitedWithCode(1),
              "^Can not MALLOC\\.\n$");
}

TEST_F(AclStorageTest, StorageMemoryHasListsAndReturns) {
  EXPECT_EXIT(ListBob(TreePath(), nullptr), ::testing::ExitedWithCode(0), "^returned\n$");
}

}  // namespace
}  // namespace larkspur
