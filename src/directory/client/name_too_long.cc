/*
 * Reports objects whose names exceed what a caller can hold, by DN instead. A name given back is
 * resolved against the context and looked up in the open store to get its DN, which is then made
 * printable and written to standard error. For search results the DN is instead stored with the
 * record, so that reading the record later can report it.
 */
#include "directory/client/name_too_long.h"

#include <cstdio>
#include <utility>

#include "directory/client/client_names.h"
#include "directory/client/client_session.h"
#include "directory/client/ds_buffer.h"
#include "directory/nwds.h"
#include "directory/rules/dn_text.h"
#include "directory/rules/nds_name.h"
#include "pc/code_page.h"
#include "pc/display.h"
#include "pc/utf8.h"

namespace larkspur {
namespace {

// Returns the length of the UTF-8 sequence at the start of text, or 0 when it is not one.
std::size_t SequenceLength(std::string_view text) {
  std::size_t length = 0;
  char32_t code = 0;
  return NextUtf8Character(text, &length, &code) ? length : 0;
}

void AppendEscaped(std::string_view bytes, std::string* out) {
  for (char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "\\%02X", static_cast<unsigned char>(c));
    out->append(hex);
  }
}

}  // namespace

std::string DnForMessage(std::string_view dn) {
  std::string out;
  while (!dn.empty()) {
    std::size_t length = SequenceLength(dn);
    // A byte that starts no valid sequence is taken alone, so each pass shortens dn and the loop
    // ends.
    const std::string_view character = dn.substr(0, length == 0 ? 1 : length);
    dn.remove_prefix(character.size());
    const unsigned char first = static_cast<unsigned char>(character[0]);
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8; U+0085 thus comes out as "\C2\85".
    const bool c1 = first == 0xC2 && length == 2 && static_cast<unsigned char>(character[1]) < 0xA0;
    std::string converted;
    // An invalid byte has length 0, not 1, and so falls through to the escapes.
    if (length == 1 && first >= 0x20 && first != 0x7F) {
      out.push_back(character[0]);
    } else if (length > 1 && !c1 && Utf8ToCp850(character, &converted)) {
      out.append(converted);
    } else {
      AppendEscaped(character, &out);
    }
  }
  return out;
}

void ReportNameTooLong(const ClientContext& context, std::string_view returnedName) {
  TreeStore* store = ClientStore();
  NdsName name;
  DirName full;
  std::string special;
  EntryId id = kRootEntry;
  // The order matters: each step uses what the one before filled in, and any failure ends the
  // report silently.
  if (store == nullptr || ParseNdsName(returnedName, &name) != SUCCESSFUL ||
      ResolveNdsName(name, context.name, &full, &special) != SUCCESSFUL || full.empty() ||
      store->LookUp(full, &id) != SUCCESSFUL) {
    return;
  }
  DirName found;
  std::string dn;
  if (store->NameOf(id, &found) != SUCCESSFUL || !NameToDnText(found, &dn)) return;
  ReportDnTooLong(dn);
}

void ReportDnTooLong(std::string_view dn) {
  char limit[16];
  std::snprintf(limit, sizeof limit, "%d", MAX_DN_CHARS);
  StandardErrorWrite("The name of the object \"" + DnForMessage(dn) + "\" is longer than the " +
                     limit + " characters a name may have here.\n");
}

bool AppendLongNamedObject(Buf_T* buf, const FoundEntry& entry, std::string_view returnedName) {
  std::string text;
  std::string dn;
  // Only ERR_DN_TOO_LONG goes on; a name that converts, or fails otherwise, is left to the caller.
  if (ToClientName(returnedName, &text) != ERR_DN_TOO_LONG || !NameToDnText(entry.name, &dn)) {
    return false;
  }
  return AppendObjectNamedAside(buf, entry.baseClass, std::move(dn));
}

}  // namespace larkspur
