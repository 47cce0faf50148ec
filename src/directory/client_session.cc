/*
 * Keeps the client's state for the process in one session: the store, the contexts and the
 * iterations, the last two reached by numeric handles. StartClient has to succeed before a context
 * or the store can be had, and EndClient empties the session again. In between, FoldClientStore
 * may close the store; the next ClientStore call reopens it with the kept opener, while contexts
 * and iterations stay as they were.
 */
#include "directory/client_session.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "directory/client_names.h"
#include "pc/code_page.h"

namespace larkspur {
namespace {

struct Session {
  bool loaded = false;
  StoreOpener opener;
  std::unique_ptr<TreeStore> store;
  std::string contextText;  // the workstation's name context, code page 850
  NdsContext context;
  std::map<NWDSContextHandle, ClientContext> contexts;
  std::map<std::int32_t, ClientIteration> iterations;
  NWDSContextHandle nextContext = 1;
  std::int32_t nextIteration = 1;
  bool exitHookSet = false;
};

// Never destroyed, so the exit hook can still fold the store after static destructors ran.
Session& TheSession() {
  static auto* session = new Session();
  return *session;
}

// std::atexit takes a function without a result, so the fold's code is dropped here.
void FoldAtExit() { FoldClientStore(); }

}  // namespace

NWDSCCODE StartClient(StoreOpener opener, std::string_view contextUtf8, std::string* error) {
  Session& session = TheSession();
  if (session.loaded) return SUCCESSFUL;
  // The context is typed by the user, so an escape written in it stands for its character.
  std::string contextText;
  if (!Utf8ToEscapedCp850(contextUtf8, TextSource::Typed, &contextText)) {
    *error = "name context \"" + std::string(contextUtf8) + "\" is not UTF-8 text";
    return ERR_INVALID_NAME;
  }
  NdsContext context;
  NWDSCCODE ccode = ParseNameContext(Cp850ToUtf8(contextText), &context);
  // The limit counts code page 850 bytes, not UTF-8 ones: an "é" takes one byte here, not two.
  if (ccode == SUCCESSFUL && contextText.size() > static_cast<std::size_t>(MAX_DN_CHARS)) {
    ccode = ERR_DN_TOO_LONG;
  }
  if (ccode != SUCCESSFUL) {
    *error = "name context \"" + std::string(contextUtf8) + "\" is not a valid NDS name";
    return ccode;
  }
  // All that can fail comes before the session is changed, so a failed start leaves the client
  // unloaded and can be tried again.
  std::unique_ptr<TreeStore> store = opener(error);
  if (store == nullptr) return ERR_CLIENT_NOT_LOADED;
  session.loaded = true;
  session.opener = std::move(opener);
  session.store = std::move(store);
  session.contextText = std::move(contextText);
  session.context = std::move(context);
  // EndClient leaves this flag set, so start, end, start registers the hook once.
  if (!session.exitHookSet) {
    std::atexit(FoldAtExit);
    session.exitHookSet = true;
  }
  return SUCCESSFUL;
}

void EndClient() {
  Session& session = TheSession();
  FoldClientStore();
  session.loaded = false;
  session.opener = nullptr;
  // The handle counters are not reset, so the next session's first handles differ from those
  // dropped here.
  session.contexts.clear();
  session.iterations.clear();
  session.contextText.clear();
  session.context.clear();
}

bool IsClientLoaded() { return TheSession().loaded; }

TreeStore* ClientStore() {
  Session& session = TheSession();
  if (!session.loaded) return nullptr;
  if (session.store == nullptr) {
    std::string error;
    session.store = session.opener(&error);
    if (session.store == nullptr) std::fprintf(stderr, "%s\n", VisibleUtf8(error).c_str());
  }
  return session.store.get();
}

NWDSCCODE FoldClientStore() {
  Session& session = TheSession();
  if (session.store == nullptr) return SUCCESSFUL;
  NWDSCCODE ccode = session.store->Close();
  // The store goes even when Close fails; a second fold then finds none and returns SUCCESSFUL.
  session.store.reset();
  return ccode;
}

NWDSContextHandle AddClientContext() {
  Session& session = TheSession();
  if (!session.loaded) return 0;
  NWDSContextHandle handle = session.nextContext++;
  // The failure value of context creation is never handed out as a handle.
  if (handle == static_cast<NWDSContextHandle>(ERR_CONTEXT_CREATION)) {
    handle = session.nextContext++;
  }
  // Each context gets its own copy of the name, so changing one leaves the others and the
  // session's default alone.
  session.contexts[handle] = ClientContext{0, session.contextText, session.context};
  return handle;
}

ClientContext* FindClientContext(NWDSContextHandle handle) {
  Session& session = TheSession();
  auto found = session.contexts.find(handle);
  // The pointer stays good while other contexts come and go, until this one is removed or the
  // client ends.
  return found == session.contexts.end() ? nullptr : &found->second;
}

std::size_t RemoveClientContext(NWDSContextHandle handle) {
  Session& session = TheSession();
  session.contexts.erase(handle);
  for (auto it = session.iterations.begin(); it != session.iterations.end();) {
    it = it->second.context == handle ? session.iterations.erase(it) : std::next(it);
  }
  return session.contexts.size();
}

std::int32_t AddClientIteration(ClientIteration iteration) {
  Session& session = TheSession();
  std::int32_t handle = session.nextIteration;
  // Handles run from 1 to 0x7FFFFFFF and then start at 1 again, which keeps them clear of the -1
  // that EndClientBatch returns.
  session.nextIteration = handle == 0x7FFFFFFF ? 1 : handle + 1;
  session.iterations[handle] = std::move(iteration);
  return handle;
}

ClientIteration* FindClientIteration(std::int32_t handle, NWDSContextHandle context,
                                     std::uint32_t operation) {
  Session& session = TheSession();
  auto found = session.iterations.find(handle);
  // A handle of another context or operation counts as unknown, so a read's handle cannot continue
  // a search.
  if (found == session.iterations.end() || found->second.context != context ||
      found->second.operation != operation) {
    return nullptr;
  }
  return &found->second;
}

void RemoveClientIteration(std::int32_t handle) { TheSession().iterations.erase(handle); }

std::int32_t EndClientBatch(std::int32_t handle, bool done) {
  if (!done) return handle;
  // Pointers FindClientIteration gave for this handle dangle from here on.
  RemoveClientIteration(handle);
  return -1;
}

}  // namespace larkspur
