#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory/nwds.h"
#include "support/fake_tree_store.h"

namespace larkspur::testing {

/// Fills tree with a small organisation: O=Acme with OU=Sales (OU=East below it), users and
/// a group, and O=Other with a second Bob.
void AddAcmeTree(FakeTree* tree);

/// A client loaded over a fake tree with one context; the client is unloaded after each test.
class FakeClientTest : public ::testing::Test {
 protected:
  /// Loads the client over tree with the workstation context (UTF-8) and makes `context`.
  void Start(const char* workstationContext = "[Root]");
  void TearDown() override;
  /// Sets the name context; the test fails when the client refuses it.
  void SetNameContext(const char* name);
  /// Switches typeless names on or off.
  void SetTypeless(bool on);
  /// Returns every object name of a search in all its batches, handle -1 at the end.
  std::vector<std::string> SearchAll(const char* base, int scope, Buf_T* filter);

  FakeTree tree;
  NWDSContextHandle context = 0;
};

}  // namespace larkspur::testing
