/*
 * Creates, frees, reads and changes the contexts that callers hold by handle, and puts names into
 * canonical form against them. Creating one needs a loaded client whose store is open; freeing the
 * last one closes that store, so the free can return the outcome of the close. The calls that take
 * a handle look it up first, so a bad handle is reported before a null pointer or an unknown key.
 */
#include "directory/nwds.h"

#include <cstring>
#include <string>

#include "directory/client/client_names.h"
#include "directory/client/client_session.h"
#include "directory/rules/nds_name.h"
#include "pc/code_page.h"

namespace larkspur {

NWDSContextHandle NWDSCreateContext() {
  // The store is opened again here when the last context ended the work on it.
  ClientSession* session = LoadedClient();
  if (session == nullptr || session->Store() == nullptr) {
    // The error code travels in the handle itself, so a caller must compare the result with
    // ERR_CONTEXT_CREATION before using it.
    return static_cast<NWDSContextHandle>(ERR_CONTEXT_CREATION);
  }
  return session->AddContext();
}

NWDSCCODE NWDSFreeContext(NWDSContextHandle context) {
  if (FindClientContext(context) == nullptr) return ERR_BAD_CONTEXT;
  ClientSession* session = LoadedClient();
  if (session->RemoveContext(context) == 0) {
    // The last context is gone: the run is over, so the work on the directory ends now.
    return session->CloseStore();
  }
  return SUCCESSFUL;
}

NWDSCCODE NWDSGetContext(NWDSContextHandle context, std::uint32_t key, void* value) {
  ClientContext* state = FindClientContext(context);
  if (state == nullptr) return ERR_BAD_CONTEXT;
  if (value == nullptr) return ERR_NULL_POINTER;
  switch (key) {
    case DCK_FLAGS:
      *static_cast<std::uint32_t*>(value) = state->flags;
      return SUCCESSFUL;
    case DCK_NAME_CONTEXT: {
      // A context with no name text reads back as "[Root]", never as an empty string.
      const std::string& text = state->nameText.empty() ? std::string("[Root]") : state->nameText;
      std::memcpy(value, text.c_str(), text.size() + 1);
      return SUCCESSFUL;
    }
    // This key can only be read: NWDSSetContext has no case for it and returns ERR_BAD_KEY.
    case DCK_MODIFIES_AHEAD:
      *static_cast<std::uint32_t*>(value) =
          ClientStore() != nullptr ? ClientStore()->ModifiesAhead() : 1;
      return SUCCESSFUL;
    default:
      return ERR_BAD_KEY;
  }
}

NWDSCCODE NWDSSetContext(NWDSContextHandle context, std::uint32_t key, const void* value) {
  ClientContext* state = FindClientContext(context);
  if (state == nullptr) return ERR_BAD_CONTEXT;
  if (value == nullptr) return ERR_NULL_POINTER;
  switch (key) {
    case DCK_FLAGS:
      // What the context's names stand on changed: see ContextNames.
      state->flags = *static_cast<const std::uint32_t*>(value);
      return SUCCESSFUL;
    case DCK_NAME_CONTEXT: {
      std::string text = static_cast<const char*>(value);
      // The limit counts the caller's bytes, before the conversion to UTF-8 can lengthen them; a
      // text of exactly MAX_DN_CHARS passes.
      if (text.size() > static_cast<std::size_t>(MAX_DN_CHARS)) return ERR_DN_TOO_LONG;
      NdsContext parsed;
      // Parsing goes into a local, so a refused name leaves the old text and the old parsed name
      // in place, still matching each other.
      NWDSCCODE ccode = ParseNameContext(Cp850ToUtf8(text), &parsed);
      if (ccode != SUCCESSFUL) return ccode;
      state->nameText = std::move(text);
      state->name = std::move(parsed);
      return SUCCESSFUL;
    }
    default:
      return ERR_BAD_KEY;
  }
}

NWDSCCODE NWDSCanonicalizeName(NWDSContextHandle context, const char* objectName,
                               char* canonName) {
  ClientContext* state = FindClientContext(context);
  if (state == nullptr) return ERR_BAD_CONTEXT;
  if (objectName == nullptr || canonName == nullptr) return ERR_NULL_POINTER;
  return CanonicalClientName(*state, objectName, canonName);
}

}  // namespace larkspur
