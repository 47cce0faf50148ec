#include "directory/client/client_names.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "directory/client/client_session.h"
#include "directory/client/typed_stars.h"
#include "directory/nwds.h"
#include "directory/rules/tree_compare.h"
#include "pc/ascii_run.h"
#include "pc/code_page.h"

namespace larkspur {

bool Utf8ToClientText(std::string_view utf8, std::string* out) {
  return Utf8ToEscapedCp850(utf8, TextSource::Directory, out);
}

NWDSCCODE ToClientName(std::string_view utf8, std::string* text) {
  std::string converted;
  if (!Utf8ToClientText(utf8, &converted)) return ERR_INVALID_NAME;
  if (converted.size() > static_cast<std::size_t>(MAX_DN_CHARS)) return ERR_DN_TOO_LONG;
  *text = std::move(converted);
  return SUCCESSFUL;
}

NWDSCCODE CopyClientName(std::string_view utf8, char* out) {
  std::string text;
  const NWDSCCODE ccode = ToClientName(utf8, &text);
  if (ccode != SUCCESSFUL) return ccode;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return SUCCESSFUL;
}

namespace {

// The part a code page 850 character plays in a relative name of plain components without types:
// printable ASCII but '=', '\\', '[' and '{', a dot only between two components. Such a text is
// the same in UTF-8, and each of its components reads as it is written. The terminator ends it.
enum class NameChar : std::uint8_t { Other, Plain, Dot, End };
constexpr std::array<NameChar, 256> kNameChars = [] {
  std::array<NameChar, 256> chars{};
  for (std::size_t c = 0; c < 256; ++c) {
    if (IsPlainChar(static_cast<char32_t>(c))) chars[c] = NameChar::Plain;
  }
  for (const char c : {'=', '\\', '[', '{'}) chars[static_cast<unsigned char>(c)] = NameChar::Other;
  chars['.'] = NameChar::Dot;
  chars['\0'] = NameChar::End;
  return chars;
}();

// What the context's name adds to the canonical name of a relative name that goes no level up,
// as CanonicalizeNdsName writes it after the name's own components.
NameCache::ContextTail& TailOf(const ClientContext& context) {
  NameCache::ContextTail& tail = ContextNames(context).Tail();
  if (tail.known) return tail;
  constexpr std::string_view kOwn = "CN=x";
  NdsName one;
  one.components.resize(1);
  one.components[0].value = "x";
  std::string written;
  tail.plain = CanonicalizeNdsName(one, context.name, &written) == SUCCESSFUL &&
               written.compare(0, kOwn.size(), kOwn) == 0;
  if (tail.plain) {
    tail.text.assign(written, kOwn.size());
    tail.plain = PrintableAsciiRun(tail.text, true) == tail.text.size();
  }
  tail.known = true;
  return tail;
}

// Writes the canonical name of a relative name of plain components (see kNameChars) at out as
// the client's text, as CanonicalizeNdsName types its components: the first CN, the last O when
// it stands below [Root], the others OU. False, out untouched, when the text or the context's
// part is not plain, or the name is too long for the client, which the full reading then reports.
bool PlainCanonicalName(const ClientContext& context, const char* text, char* out) {
  NameCache::ContextTail& tail = TailOf(context);
  if (!tail.plain) return false;
  constexpr std::size_t kMost = MAX_DN_CHARS;
  if (text[0] == '.') return false;
  // Each dot becomes the four characters that type the next component; the text is looked at
  // once, up to its terminator, and given up past the most characters the client takes (the
  // canonical name is longer than the name).
  char room[3 + 4 * kMost];
  std::memcpy(room, "CN=", 3);
  char* end = room + 3;
  char* lastType = nullptr;
  std::size_t length = 0;
  for (;;) {
    // A run of plain characters goes in one copy.
    std::size_t run = length;
    while (kNameChars[static_cast<unsigned char>(text[run])] == NameChar::Plain) ++run;
    if (run > kMost) return false;
    std::memcpy(end, text + length, run - length);
    end += run - length;
    length = run;
    const NameChar kind = kNameChars[static_cast<unsigned char>(text[length])];
    if (kind == NameChar::End) break;
    if (kind != NameChar::Dot) return false;
    // Not the first character: that was looked at before.
    if (text[length - 1] == '.' || ++length > kMost) return false;
    lastType = end;
    std::memcpy(end, ".OU=", 4);
    end += 4;
  }
  if (length == 0 || text[length - 1] == '.') return false;
  if (lastType != nullptr && context.name.empty()) {
    // ".OU=" becomes ".O=".
    std::memmove(lastType + 2, lastType + 3, static_cast<std::size_t>(end - lastType - 3));
    --end;
  }
  const auto own = static_cast<std::size_t>(end - room);
  if (own + tail.text.size() > kMost) return false;
  std::memcpy(out, room, own);
  std::memcpy(out + own, tail.text.data(), tail.text.size());
  out[own + tail.text.size()] = '\0';
  return true;
}

// Writes the canonical name of a bracketed name ([Public] and the like) at out: the name as it
// is given, in whatever letter case, when it is one of those the directory knows. They are
// ASCII, which the client's text spells byte for byte. False, out untouched, for any other text.
bool BracketedCanonicalName(const char* text, char* out) {
  constexpr std::size_t kLongest = 18;  // "[Inheritance Mask]"; a longer text is read in full
  const std::size_t length = strnlen(text, kLongest + 1);
  if (length > kLongest || StandardBracketedName(std::string_view(text, length)).empty()) {
    return false;
  }
  std::memcpy(out, text, length + 1);
  return true;
}

}  // namespace

NWDSCCODE CanonicalClientName(const ClientContext& context, const char* text, char* out) {
  if (text == nullptr) return ERR_NULL_POINTER;
  // The names given back by a read or a search are nearly all plain, and written at once; the
  // bracketed ones, the same few again and again, are as they are given.
  if (text[0] == '[' ? BracketedCanonicalName(text, out) : PlainCanonicalName(context, text, out)) {
    return SUCCESSFUL;
  }
  ClientContext::NameRoom& room = context.nameRoom;
  const std::string typed = Cp850ToUtf8(text);
  NWDSCCODE ccode = ParseNdsName(typed, &room.name);
  if (ccode == SUCCESSFUL) ccode = CanonicalizeNdsName(room.name, context.name, &room.utf8);
  if (ccode == SUCCESSFUL) KeepTypedStarEscapes(typed, &room.utf8);
  if (ccode == SUCCESSFUL) ccode = ToClientName(room.utf8, &room.text);
  if (ccode != SUCCESSFUL) return ccode;
  std::memcpy(out, room.text.c_str(), room.text.size() + 1);
  return SUCCESSFUL;
}

namespace {

// True when the store still knows the entry of an id: one whose names have no version may have
// let it go, and the name is looked up then.
bool StillKept(EntryId id) {
  TreeStore* store = ClientStore();
  std::string baseClass;
  return store != nullptr && store->BaseClassOf(id, &baseClass) == SUCCESSFUL;
}

}  // namespace

NWDSCCODE LookUpClientName(const ClientContext& context, const char* text, EntryId* id) {
  if (text == nullptr) return ERR_NULL_POINTER;
  // A name the context's search just gave back is known to name its result. The store that found
  // it is still open (it closes only once the last context is freed), so this opens nothing.
  NameCache& names = ContextNames(context);
  if (names.FindFound(text, id) && (names.Basis().version != 0 || StillKept(*id))) {
    return SUCCESSFUL;
  }
  ClientContext::NameRoom& room = context.nameRoom;
  NWDSCCODE ccode = ParseNdsName(Cp850ToUtf8(text), &room.name);
  if (ccode == SUCCESSFUL) ccode = ResolveNdsName(room.name, context.name, &room.full, &room.special);
  if (ccode != SUCCESSFUL) return ccode;
  // [Public] and the other bracketed subjects are no objects of the directory.
  if (!room.special.empty()) return ERR_NO_SUCH_ENTRY;
  if (room.full.empty()) {
    *id = kRootEntry;
    return SUCCESSFUL;
  }
  TreeStore* store = ClientStore();
  if (store == nullptr) return ERR_CLIENT_NOT_LOADED;
  return store->LookUp(room.full, id);
}

NWDSCCODE ReadChangeSubject(const ClientContext& context, std::string_view text, DirName* subject,
                            std::string* special) {
  subject->clear();
  special->clear();
  NdsName name;
  NWDSCCODE ccode = ParseNdsName(text, &name);
  if (ccode != SUCCESSFUL) return ccode;
  ccode = ResolveNdsName(name, context.name, subject, special);
  if (ccode != SUCCESSFUL) return ccode;
  // A trustee named from the root with a leading dot may be a bracketed one (".[Public]").
  if (name.absolute && name.components.size() == 1 && !name.components[0].typed) {
    const std::string_view bracketed = StandardBracketedName(name.components[0].value);
    if (!bracketed.empty()) {
      *special = std::string(bracketed);
      subject->clear();
    }
  }
  if (special->empty() && subject->empty()) *special = "[Root]";
  return SUCCESSFUL;
}

namespace {

// True when the name of object written in form, read in the context as the client reads names
// given to it, names the entry self; for an object that is not in the directory (a deleted
// subject), when it names no entry. The store is told of a name that names self: it stands for
// self from then on.
bool NamesBack(const ClientContext& context, TreeStore* store, const DirName& object,
               const RelativeForm& form, bool typeless, bool selfFound, EntryId self) {
  DirName& full = context.meantRoom;
  if (!MeantName(object, context.name, form, typeless, &full)) return false;
  if (full.empty()) return !selfFound;
  EntryId id = kRootEntry;
  const bool found = store->LookUp(full, &id) == SUCCESSFUL;
  if (!selfFound) return !found;
  if (!found || id != self) return false;
  store->NoteGivenBack(full, self);
  return true;
}

// The name given back for object worked out from the store's names as they are now; found is
// the entry object finds when the caller knows it (a search's result), else null.
void FreshReturnedName(const ClientContext& context, TreeStore* store, const DirName& object,
                       const EntryId* found, NameCache::GivenName* given) {
  given->found = false;
  const bool typeless = (context.flags & DCV_TYPELESS_NAMES) != 0;
  const RelativeForm form = RelativeFormOf(object, context.name);
  WriteRelativeName(object, form, typeless, &given->text);
  if (store == nullptr) return;
  // A name without types can fit another object first (a group and a container both named
  // Sales side by side); such an object is named with its types, and from [Root] when the
  // context's part is what fits elsewhere, so that the name given back reaches this object.
  if (found != nullptr) {
    given->found = *found != kRootEntry;
    given->id = *found;
  } else {
    given->found = store->LookUp(object, &given->id) == SUCCESSFUL;
  }
  if (NamesBack(context, store, object, form, typeless, given->found, given->id)) return;
  if (typeless) {
    WriteRelativeName(object, form, false, &given->text);
    if (NamesBack(context, store, object, form, false, given->found, given->id)) return;
  }
  if (context.name.empty()) return;
  given->text = "." + RelativeNdsName(object, NdsContext{}, false);
}

}  // namespace

std::string ReturnedName(const ClientContext& context, const DirName& object) {
  std::string_view text;
  GiveBackName(context, object, &text);
  return std::string(text);
}

namespace {

// GiveBackName, with the entry object finds when the caller knows it from a search (else null),
// and the entry the store said it finds (else kRootEntry), which holds the name in the cache.
bool GiveBack(const ClientContext& context, const DirName& object, const EntryId* found,
              EntryId known, std::string_view* text, EntryId* id) {
  if (object.empty()) {
    *text = "[Root]";
    return false;
  }
  // The name depends on the context's name and flags and on which entries the store's names
  // find: what the cache holds stands on those.
  NameCache& names = ContextNames(context);
  std::uint64_t hash = 0;
  const NameCache::GivenName* given = names.GivenBack(object, &hash, known);
  if (given == nullptr) {
    NameCache::GivenName& fresh = names.PlaceGivenBack(hash, object);
    FreshReturnedName(context, ClientStore(), object, found, &fresh);
    given = &fresh;
  }
  *text = given->text;
  if (given->found && id != nullptr) *id = given->id;
  return given->found;
}

}  // namespace

bool GiveBackName(const ClientContext& context, const DirName& object, std::string_view* text,
                  EntryId* id) {
  return GiveBack(context, object, nullptr, kRootEntry, text, id);
}

bool GiveBackSubjectName(const ClientContext& context, const StoredAclValue& value,
                         std::string_view* text) {
  return GiveBack(context, value.subject, nullptr, value.subjectId, text, nullptr);
}

bool GiveBackFoundName(const ClientContext& context, const FoundEntry& entry,
                       std::string_view* text) {
  return GiveBack(context, entry.name, &entry.id, entry.id, text, nullptr);
}

}  // namespace larkspur
