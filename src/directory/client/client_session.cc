#include "directory/client/client_session.h"

#include <utility>

#include "directory/client/client_handles.h"

#include "pc/code_page.h"
#include "pc/display.h"

namespace larkspur {
namespace {

// The client of the process: the loaded client (NWCallsInit makes it, EndClient ends it) and the
// handles it gave out. It is made once and not destroyed with the process's static objects: a
// run that ends without freeing its contexts has nothing left to lose (what Modify returned 0 for
// is kept), and the store's own parts (its disk, the pause listeners) may be gone by then.
struct ClientRoot {
  std::unique_ptr<ClientSession> loaded;
  ClientHandles handles;
};

ClientRoot& Root() {
  static ClientRoot* const root = std::make_unique<ClientRoot>().release();
  return *root;
}

std::unique_ptr<ClientSession>& Holder() { return Root().loaded; }

}  // namespace

ClientSession::ClientSession(StoreOpener opener, std::unique_ptr<TreeStore> store,
                             std::string contextText, NdsContext context)
    : opener_(std::move(opener)),
      store_(std::move(store)),
      contextText_(std::move(contextText)),
      context_(std::move(context)) {}

// What Modify returned 0 for is already kept; a store left open just lets its resources go.
ClientSession::~ClientSession() = default;

TreeStore* ClientSession::Store() {
  if (store_ == nullptr) {
    std::string error;
    store_ = opener_(&error);
    if (store_ == nullptr) WriteClientLine(error);
    ++storesOpened_;
  }
  return store_.get();
}

NWDSCCODE ClientSession::CloseStore() {
  if (store_ == nullptr) return SUCCESSFUL;
  // Nothing is left half-known: every modification on its way is finished, its outcome kept
  // for its wait.
  FinishSentInStore(nullptr);
  const NWDSCCODE ccode = store_->Close();
  store_.reset();
  return ccode;
}

NWDSContextHandle ClientSession::AddContext() {
  NWDSContextHandle handle = nextContext_++;
  // The failure value of context creation is never handed out as a handle.
  if (handle == static_cast<NWDSContextHandle>(ERR_CONTEXT_CREATION)) handle = nextContext_++;
  ClientContext made;
  made.nameText = contextText_;
  made.name = context_;
  contexts_[handle] = std::move(made);
  lastContext_ = nullptr;
  return handle;
}

ClientContext* ClientSession::LookUpContext(NWDSContextHandle handle) {
  auto found = contexts_.find(handle);
  if (found == contexts_.end()) return nullptr;
  lastHandle_ = handle;
  lastContext_ = &found->second;
  return lastContext_;
}

std::size_t ClientSession::RemoveContext(NWDSContextHandle handle) {
  // The context's modifications still on their way are finished before it goes.
  FinishSentInStore(&handle);
  lastContext_ = nullptr;
  contexts_.erase(handle);
  for (auto it = iterations_.begin(); it != iterations_.end();) {
    it = it->second.context == handle ? iterations_.erase(it) : std::next(it);
  }
  return contexts_.size();
}

std::int32_t ClientSession::AddIteration(ClientIteration iteration) {
  const std::int32_t handle = nextIteration_;
  nextIteration_ = handle == 0x7FFFFFFF ? 1 : handle + 1;
  iterations_[handle] = std::move(iteration);
  return handle;
}

ClientIteration* ClientSession::FindIteration(std::int32_t handle, NWDSContextHandle context,
                                              std::uint32_t operation) {
  auto found = iterations_.find(handle);
  if (found == iterations_.end() || found->second.context != context ||
      found->second.operation != operation) {
    return nullptr;
  }
  return &found->second;
}

void ClientSession::RemoveIteration(std::int32_t handle) { iterations_.erase(handle); }

std::int32_t ClientSession::AddSentModify(const SentModify& sent) {
  const std::int32_t handle = nextSent_;
  nextSent_ = handle == 0x7FFFFFFF ? 1 : handle + 1;
  sent_[handle] = sent;
  return handle;
}

bool ClientSession::TakeSentModify(std::int32_t handle, NWDSContextHandle context,
                                   NWDSCCODE* ccode) {
  auto found = sent_.find(handle);
  if (found == sent_.end() || found->second.context != context) return false;
  const SentModify sent = found->second;
  sent_.erase(found);
  *ccode = FinishSent(sent);
  return true;
}

NWDSCCODE ClientSession::FinishSent(const SentModify& sent) {
  if (!sent.inStore) return sent.ccode;
  // A store closed since finished it then (see CloseStore), so the one on its way is open.
  return store_ == nullptr ? ERR_FATAL : store_->FinishModify(sent.ticket);
}

void ClientSession::FinishSentInStore(const NWDSContextHandle* only) {
  if (store_ == nullptr) return;
  // The store answers them in the order sent, whatever order they are finished in here.
  for (auto it = sent_.begin(); it != sent_.end();) {
    SentModify& sent = it->second;
    const bool chosen = only == nullptr || sent.context == *only;
    if (chosen && sent.inStore) {
      sent.ccode = store_->FinishModify(sent.ticket);
      sent.inStore = false;
    }
    it = chosen && only != nullptr ? sent_.erase(it) : std::next(it);
  }
}

NWDSCCODE StartClient(StoreOpener opener, std::string_view contextUtf8, std::string* error) {
  if (Holder() != nullptr) return SUCCESSFUL;
  // The context is typed by the user, so an escape written in it stands for its character.
  std::string contextText;
  if (!Utf8ToEscapedCp850(contextUtf8, TextSource::Typed, &contextText)) {
    *error = "name context \"" + std::string(contextUtf8) + "\" is not UTF-8 text";
    return ERR_INVALID_NAME;
  }
  NdsContext context;
  NWDSCCODE ccode = ParseNameContext(Cp850ToUtf8(contextText), &context);
  if (ccode == SUCCESSFUL && contextText.size() > static_cast<std::size_t>(MAX_DN_CHARS)) {
    ccode = ERR_DN_TOO_LONG;
  }
  if (ccode != SUCCESSFUL) {
    *error = "name context \"" + std::string(contextUtf8) + "\" is not a valid NDS name";
    return ccode;
  }
  std::unique_ptr<TreeStore> store = opener(error);
  if (store == nullptr) return ERR_CLIENT_NOT_LOADED;
  Holder() = std::make_unique<ClientSession>(std::move(opener), std::move(store),
                                             std::move(contextText), std::move(context));
  return SUCCESSFUL;
}

void EndClient() {
  if (Holder() == nullptr) return;
  Holder()->CloseStore();
  Holder().reset();
}

ClientSession* LoadedClient() { return Holder().get(); }

ClientHandles& TheClientHandles() { return Root().handles; }

TreeStore* ClientStore() {
  ClientSession* session = LoadedClient();
  return session == nullptr ? nullptr : session->Store();
}

NameCache& ContextNames(const ClientContext& context) {
  const ClientSession* session = LoadedClient();
  const TreeStore* store = session == nullptr ? nullptr : session->OpenStore();
  const std::uint64_t version = store == nullptr ? 0 : store->NamesVersion();
  context.names.Refresh(store == nullptr ? 0 : session->StoresOpened(), version, context.nameText,
                        context.flags);
  return context.names;
}

ClientIteration* FindClientIteration(std::int32_t handle, NWDSContextHandle context,
                                     std::uint32_t operation) {
  ClientSession* session = LoadedClient();
  return session == nullptr ? nullptr : session->FindIteration(handle, context, operation);
}

std::int32_t EndClientBatch(std::int32_t handle, bool done) {
  if (!done) return handle;
  if (ClientSession* session = LoadedClient()) session->RemoveIteration(handle);
  return -1;
}

}  // namespace larkspur
