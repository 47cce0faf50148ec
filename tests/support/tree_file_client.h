#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "directory/nwds.h"

namespace larkspur::testing {

/// The client loaded on a tree file as the program loads it (LARKSPUR_DIRECTORY and
/// LARKSPUR_CONTEXT), with one context; the client is unloaded and the variables unset after
/// each test.
class TreeFileClientTest : public ::testing::Test {
 protected:
  void TearDown() override;
  /// Loads the client from the environment, path and contextName set first where not null;
  /// what the client wrote on standard error meanwhile goes to *err.
  NWDSCCODE Init(const char* path, const char* contextName, std::string* err);
  /// Loads the client on the tree file path with the name context, and makes `context` with
  /// typeless names; the test fails fatally when the client refuses either.
  void Open(const std::string& path, const char* contextName);
  /// Sets the flags of `context`.
  void SetFlags(std::uint32_t flags);

  NWDSContextHandle context = 0;
};

}  // namespace larkspur::testing
