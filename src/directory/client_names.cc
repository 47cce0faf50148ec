#include "directory/client_names.h"

#include <cstdio>
#include <cstring>

#include "directory/client_session.h"
#include "directory/nwds.h"
#include "directory/tree_compare.h"
#include "pc/code_page.h"

namespace larkspur {

bool Utf8ToClientText(std::string_view utf8, std::string* out) {
  return Utf8ToEscapedCp850(utf8, TextSource::Directory, out);
}

NWDSCCODE CopyClientName(std::string_view utf8, char* out) {
  std::string text;
  if (!Utf8ToClientText(utf8, &text)) return ERR_INVALID_NAME;
  if (text.size() > static_cast<std::size_t>(MAX_DN_CHARS)) return ERR_DN_TOO_LONG;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return SUCCESSFUL;
}

NWDSCCODE ParseClientName(const char* text, NdsName* name) {
  if (text == nullptr) return ERR_NULL_POINTER;
  return ParseNdsName(Cp850ToUtf8(text), name);
}

NWDSCCODE ResolveClientName(const ClientContext& context, const char* text, DirName* full,
                            std::string* special) {
  NdsName name;
  NWDSCCODE ccode = ParseClientName(text, &name);
  if (ccode != SUCCESSFUL) return ccode;
  return ResolveNdsName(name, context.name, full, special);
}

NWDSCCODE LookUpClientName(const ClientContext& context, const char* text, EntryId* id) {
  DirName full;
  std::string special;
  NWDSCCODE ccode = ResolveClientName(context, text, &full, &special);
  if (ccode != SUCCESSFUL) return ccode;
  // [Public] and the other bracketed subjects are no objects of the directory.
  if (!special.empty()) return ERR_NO_SUCH_ENTRY;
  if (full.empty()) {
    *id = kRootEntry;
    return SUCCESSFUL;
  }
  TreeStore* store = ClientStore();
  if (store == nullptr) return ERR_CLIENT_NOT_LOADED;
  return store->LookUp(full, id);
}

namespace {

// True when the name of object written in form, read in the context as the client reads names
// given to it, names the entry self; for an object that is not in the directory (a deleted
// subject), when it names no entry.
bool NamesBack(const ClientContext& context, TreeStore* store, const DirName& object,
               const RelativeForm& form, bool typeless, bool selfFound, EntryId self) {
  DirName full;
  if (!MeantName(object, context.name, form, typeless, &full)) return false;
  EntryId id = kRootEntry;
  const bool found = !full.empty() && store->LookUp(full, &id) == SUCCESSFUL;
  return selfFound ? found && id == self : !found;
}

}  // namespace

std::string ReturnedName(const ClientContext& context, const DirName& object) {
  if (object.empty()) return "[Root]";
  const bool typeless = (context.flags & DCV_TYPELESS_NAMES) != 0;
  const RelativeForm form = RelativeFormOf(object, context.name);
  std::string text = WriteRelativeName(object, form, typeless);
  TreeStore* store = ClientStore();
  if (store == nullptr) return text;
  // A name without types can fit another object first (a group and a container both named
  // Sales side by side); such an object is named with its types, and from [Root] when the
  // context's part is what fits elsewhere, so that the name given back reaches this object.
  EntryId self = kRootEntry;
  const bool selfFound = store->LookUp(object, &self) == SUCCESSFUL;
  if (NamesBack(context, store, object, form, typeless, selfFound, self)) return text;
  if (typeless) {
    text = WriteRelativeName(object, form, false);
    if (NamesBack(context, store, object, form, false, selfFound, self)) return text;
  }
  if (context.name.empty()) return text;
  return "." + RelativeNdsName(object, NdsContext{}, false);
}

}  // namespace larkspur
