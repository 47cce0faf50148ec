#include "directory/nwds.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "directory/client_session.h"
#include "directory/tree_store.h"
#include "pc/code_page.h"

namespace larkspur {
NWDSCCODE NWCallsInit(void* /*reserved1*/, void* /*reserved2*/) {
  if (IsClientLoaded()) return SUCCESSFUL;
  const char* path = std::getenv("LARKSPUR_DIRECTORY");
  if (path == nullptr || *path == '\0') {
    std::fprintf(stderr, "LARKSPUR_DIRECTORY is not set: there is no directory tree to open\n");
    return ERR_CLIENT_NOT_LOADED;
  }
  const char* context = std::getenv("LARKSPUR_CONTEXT");
  if (context == nullptr || *context == '\0') context = "[Root]";
  std::string treePath = path;
  StoreOpener opener = [treePath](std::string* error) {
    return OpenLdifStore(treePath, error);
  };
  std::string error;
  NWDSCCODE ccode = StartClient(std::move(opener), context, &error);
  if (ccode != SUCCESSFUL) {
    if (ccode == ERR_CLIENT_NOT_LOADED) {
      std::fprintf(stderr, "%s\n", VisibleUtf8(error).c_str());
    } else {
      std::fprintf(stderr, "LARKSPUR_CONTEXT: %s\n", VisibleUtf8(error).c_str());
    }
    // Any nonzero code means the client is not there; callers test for nonzero only.
    return ccode;
  }
  return SUCCESSFUL;
}

}  // namespace larkspur
