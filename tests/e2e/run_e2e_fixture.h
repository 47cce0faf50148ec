#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/engine_fixture.h"
#include "support/run_larkspur.h"

namespace larkspur::testing {

/// A small tree: Bob and Carol in Sales, Admin at the top.
inline constexpr const char* kRunTree =
    "dn: o=Acme\n"
    "objectClass: Organization\n"
    "o: Acme\n"
    "\n"
    "dn: ou=Sales,o=Acme\n"
    "objectClass: Organizational Unit\n"
    "ou: Sales\n"
    "\n"
    "dn: cn=Bob,ou=Sales,o=Acme\n"
    "objectClass: User\n"
    "cn: Bob\n"
    "sn: Smith\n"
    "ACL: 2#subtree#cn=Admin,o=Acme#Full Name\n"
    "\n"
    "dn: cn=Carol,ou=Sales,o=Acme\n"
    "objectClass: User\n"
    "cn: Carol\n"
    "sn: Jones\n"
    "\n"
    "dn: cn=Admin,o=Acme\n"
    "objectClass: User\n"
    "cn: Admin\n"
    "sn: Admin\n";

/// Runs the program in a scratch folder on a copy of kRunTree, context Sales.Acme.
class RunE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("tree.ldif", kRunTree);
    if (RunsOnServer()) {
      onServer_ = std::make_unique<EngineTree>(kRunTree);
      before_ = onServer_->Tree();
    }
  }

  /// Runs with the tree (the file, or the server when the suite runs there) and checks
  /// afterwards that it is unchanged.
  RunResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    if (onServer_ != nullptr) {
      RunResult result = RunLarkspur(args, input, dir.path(), onServer_->Env("Sales.Acme"));
      EXPECT_EQ(before_, onServer_->Tree());
      return result;
    }
    RunResult result = RunLarkspur(
        args, input, dir.path(),
        {{"LARKSPUR_DIRECTORY", dir.File("tree.ldif")}, {"LARKSPUR_CONTEXT", "Sales.Acme"}});
    EXPECT_EQ(kRunTree, dir.Read("tree.ldif"));
    return result;
  }

  ScratchDir dir;

 private:
  std::unique_ptr<EngineTree> onServer_;  // the tree on the server, when the suite runs there
  std::string before_;                    // its entries before the run
};

}  // namespace larkspur::testing
