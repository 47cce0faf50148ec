#include "directory/client_names.h"

#include <cstring>

#include "directory/client_session.h"
#include "directory/nwds.h"
#include "pc/code_page.h"

namespace larkspur {

bool Utf8ToClientText(std::string_view utf8, std::string* out) {
  // Client texts end at their first NUL: one inside would cut a name down to another name.
  if (utf8.find('\0') != std::string_view::npos) return false;
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Code page 850 keeps ASCII as it is, and the code page converter is slow to set up.
  if (ascii) {
    out->assign(utf8);
    return true;
  }
  return Utf8ToCp850(utf8, out);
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
  // [Public] and the other bracketed subjects are no objects of the tree.
  if (!special.empty()) return ERR_NO_SUCH_ENTRY;
  if (full.empty()) {
    *id = kRootEntry;
    return SUCCESSFUL;
  }
  TreeStore* store = ClientStore();
  if (store == nullptr) return ERR_CLIENT_NOT_LOADED;
  return store->LookUp(full, id);
}

std::string ReturnedName(const ClientContext& context, const DirName& object) {
  return RelativeNdsName(object, context.name, (context.flags & DCV_TYPELESS_NAMES) != 0);
}

}  // namespace larkspur
