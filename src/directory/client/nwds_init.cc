/*
 * Loads the client from two environment variables: one says which directory to open, the other the
 * starting name context, "[Root]" when unset or empty. Once a client is loaded, further calls
 * succeed without reading either again.
 */
#include "directory/nwds.h"

#include <cstdlib>
#include <string>

#include "directory/client/client_session.h"
#include "directory/rules/tree_store.h"
#include "directory/store_choice.h"
#include "pc/code_page.h"
#include "pc/display.h"

namespace larkspur {
NWDSCCODE NWCallsInit(void* /*reserved1*/, void* /*reserved2*/) {
  if (LoadedClient() != nullptr) return SUCCESSFUL;
  const char* path = std::getenv("LARKSPUR_DIRECTORY");
  if (path == nullptr || *path == '\0') {
    WriteClientLine("LARKSPUR_DIRECTORY is not set: there is no directory to open");
    return ERR_CLIENT_NOT_LOADED;
  }
  const char* context = std::getenv("LARKSPUR_CONTEXT");
  if (context == nullptr || *context == '\0') context = "[Root]";
  std::string setting = path;
  // The opener holds its own copy of the path because it can run again after this call, when a
  // context is created once the last was freed.
  StoreOpener opener = [setting](std::string* error) { return OpenStore(setting, error); };
  std::string error;
  NWDSCCODE ccode = StartClient(std::move(opener), context, &error);
  if (ccode != SUCCESSFUL) {
    if (ccode == ERR_CLIENT_NOT_LOADED) {
      WriteClientLine(error);
    } else {
      WriteClientLine("LARKSPUR_CONTEXT: " + error);
    }
    // Any nonzero code means the client is not there; callers test for nonzero only.
    return ccode;
  }
  return SUCCESSFUL;
}

}  // namespace larkspur
