#include "directory/client_names.h"

#include <cstdio>
#include <cstring>

#include "directory/client_session.h"
#include "directory/nwds.h"
#include "directory/tree_compare.h"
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

namespace {

// Returns the length of the UTF-8 sequence at text (0 when it is not one) and its code point.
std::size_t DecodeUtf8(std::string_view text, char32_t* point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3
                       : (lead >> 3) == 30                 ? 4
                                                           : 0;
  if (length == 0 || length > text.size()) return 0;
  if (length == 1) {
    *point = lead;
    return 1;
  }
  if (!IsValidUtf8(text.substr(0, length))) return 0;
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(i) & 0x3F);
  *point = value;
  return length;
}

}  // namespace

std::string ClientMessageText(std::string_view utf8) {
  std::string out;
  char shown[16];
  while (!utf8.empty()) {
    char32_t point = 0;
    const std::size_t length = DecodeUtf8(utf8, &point);
    std::string converted;
    if (length == 0) {
      std::snprintf(shown, sizeof shown, "<%02X>", static_cast<unsigned char>(utf8[0]));
      out += shown;
      utf8.remove_prefix(1);
      continue;
    }
    const bool control = point < 0x20 || (point >= 0x7F && point < 0xA0);
    if (!control && Utf8ToCp850(utf8.substr(0, length), &converted)) {
      out += converted;
    } else {
      std::snprintf(shown, sizeof shown, "<U+%04X>", static_cast<unsigned>(point));
      out += shown;
    }
    utf8.remove_prefix(length);
  }
  return out;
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

namespace {

// True when text, read in the context as the client reads names given to it, names the entry
// self; for an object that is not in the tree (a deleted subject), when it names no entry.
bool NamesBack(const ClientContext& context, TreeStore* store, const std::string& text,
               bool selfFound, EntryId self) {
  NdsName name;
  DirName full;
  std::string special;
  if (ParseNdsName(text, &name) != SUCCESSFUL ||
      ResolveNdsName(name, context.name, &full, &special) != SUCCESSFUL || !special.empty()) {
    return false;
  }
  EntryId id = kRootEntry;
  const bool found = !full.empty() && store->LookUp(full, &id) == SUCCESSFUL;
  return selfFound ? found && id == self : !found;
}

}  // namespace

std::string ReturnedName(const ClientContext& context, const DirName& object) {
  const bool typeless = (context.flags & DCV_TYPELESS_NAMES) != 0;
  std::string text = RelativeNdsName(object, context.name, typeless);
  TreeStore* store = ClientStore();
  if (store == nullptr || object.empty()) return text;
  // A name without types can fit another object first (a group and a container both named
  // Sales side by side); such an object is named with its types, and from [Root] when the
  // context's part is what fits elsewhere, so that the name given back reaches this object.
  EntryId self = kRootEntry;
  const bool selfFound = store->LookUp(object, &self) == SUCCESSFUL;
  if (NamesBack(context, store, text, selfFound, self)) return text;
  if (typeless) {
    text = RelativeNdsName(object, context.name, false);
    if (NamesBack(context, store, text, selfFound, self)) return text;
  }
  if (context.name.empty()) return text;
  return "." + RelativeNdsName(object, NdsContext{}, false);
}

}  // namespace larkspur
