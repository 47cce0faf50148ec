/*
 * Drives the client through its environment variables: Open sets them through Init, creates the
 * context and sets its flags, and TearDown ends the client before clearing them.
 */
#include "support/tree_file_client.h"

#include <cstdlib>

#include "directory/client/client_session.h"

namespace larkspur::testing {

void TreeFileClientTest::TearDown() {
  EndClient();
  unsetenv("LARKSPUR_DIRECTORY");
  unsetenv("LARKSPUR_CONTEXT");
}

NWDSCCODE TreeFileClientTest::Init(const char* path, const char* contextName, std::string* err) {
  // A null argument leaves the variable as it is, so a test can load the client with it unset.
  if (path != nullptr) setenv("LARKSPUR_DIRECTORY", path, 1);
  if (contextName != nullptr) setenv("LARKSPUR_CONTEXT", contextName, 1);
  ::testing::internal::CaptureStderr();
  const NWDSCCODE ccode = NWCallsInit(nullptr, nullptr);
  *err = ::testing::internal::GetCapturedStderr();
  return ccode;
}

void TreeFileClientTest::Open(const std::string& path, const char* contextName) {
  std::string err;
  ASSERT_EQ(SUCCESSFUL, Init(path.c_str(), contextName, &err)) << err;
  context = NWDSCreateContext();
  // A failed assertion returns from Open only; the calling test goes on unless it checks for a
  // fatal failure.
  ASSERT_NE(static_cast<NWDSContextHandle>(ERR_CONTEXT_CREATION), context);
  SetFlags(DCV_TYPELESS_NAMES);
}

void TreeFileClientTest::SetFlags(std::uint32_t flags) {
  ASSERT_EQ(SUCCESSFUL, NWDSSetContext(context, DCK_FLAGS, &flags));
}

}  // namespace larkspur::testing
