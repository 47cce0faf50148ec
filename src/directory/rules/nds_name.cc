#include "directory/rules/nds_name.h"

#include "directory/rules/rdn_values.h"
#include "directory/rules/tree_compare.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace larkspur {
namespace {

constexpr std::array<std::string_view, 5> kBracketedNames = {
    "[Root]", "[Public]", "[Self]", "[Creator]", "[Inheritance Mask]"};
constexpr std::array<std::string_view, 5> kNamingTypes = {"C", "O", "OU", "L", "CN"};

// One piece of the text between unescaped dots, as it stands in the text: [begin, end), the
// first unescaped '=' at eq (npos when none), whether an escape is in it, and whether an
// unescaped '+' joins several values in it.
struct Piece {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t eq = std::string_view::npos;
  bool escaped = false;
  bool joined = false;
  bool Empty() const { return begin == end; }
};

// Finds the piece that starts at begin; false when the text ends in a lone '\'.
bool NextPiece(std::string_view text, std::size_t begin, Piece* piece) {
  *piece = Piece{begin, begin};
  std::size_t i = begin;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') break;
    if (c == '\\') {
      if (i + 1 == text.size()) return false;
      piece->escaped = true;
      ++i;
    } else if (c == '=' && piece->eq == std::string_view::npos) {
      piece->eq = i;
    } else if (c == '+') {
      piece->joined = true;
    }
  }
  piece->end = i;
  return true;
}

// Appends text with each escape taken off.
void AppendUnescaped(std::string_view text, std::string* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    out->push_back(text[i]);
  }
}

// Appends one value as written to a component's value text: each escape taken off but those of
// a '\' or a '+', which the value text keeps (see rdn_values.h).
void AppendValueText(std::string_view text, std::string* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
      if (text[i] == '\\' || text[i] == '+') out->push_back('\\');
    }
    out->push_back(text[i]);
  }
}

// Gives the types and values of a piece that joins several values with '+': each value typed or
// not, the component typed when any has a type. False when a value is empty.
bool TakeJoinedPiece(std::string_view text, const Piece& piece, NdsComponent* component) {
  component->type.clear();
  component->value.clear();
  component->typed = false;
  const std::string_view all = text.substr(piece.begin, piece.end - piece.begin);
  for (std::size_t begin = 0;;) {
    const std::size_t end = JoinedValueEnd(all, begin);
    const std::string_view part = all.substr(begin, end - begin);
    std::size_t eq = std::string_view::npos;
    for (std::size_t i = 0; i < part.size() && eq == std::string_view::npos; ++i) {
      if (part[i] == '\\') {
        ++i;
      } else if (part[i] == '=') {
        eq = i;
      }
    }
    if (begin > 0) {
      component->type.push_back('+');
      component->value.push_back('+');
    }
    const std::string_view value = eq == std::string_view::npos ? part : part.substr(eq + 1);
    if (value.empty()) return false;
    if (eq != std::string_view::npos) {
      const std::size_t typeAt = component->type.size();
      AppendUnescaped(part.substr(0, eq), &component->type);
      // A '+' joins values; no type holds one.
      if (component->type.find('+', typeAt) != std::string::npos) return false;
    }
    AppendValueText(value, &component->value);
    if (end == all.size()) break;
    begin = end + 1;
  }
  // A name typed in none of its values (an empty type is none) has no type.
  component->typed = component->type.find_first_not_of('+') != std::string::npos;
  if (!component->typed) component->type.clear();
  return true;
}

// Gives the type and value a piece writes, escapes taken off; false for an empty value.
bool TakePiece(std::string_view text, const Piece& piece, NdsComponent* component) {
  if (piece.joined) return TakeJoinedPiece(text, piece, component);
  component->typed = piece.eq != std::string_view::npos;
  const std::size_t valueBegin = component->typed ? piece.eq + 1 : piece.begin;
  const std::string_view type =
      component->typed ? text.substr(piece.begin, piece.eq - piece.begin) : std::string_view();
  const std::string_view value = text.substr(valueBegin, piece.end - valueBegin);
  if (!piece.escaped) {
    component->type.assign(type);
    component->value.assign(value);
    return !value.empty();
  }
  component->type.clear();
  component->value.clear();
  AppendUnescaped(type, &component->type);
  AppendValueText(value, &component->value);
  // A '+' joins values; no type holds one.
  return !component->value.empty() && component->type.find('+') == std::string::npos;
}

// Escapes what would otherwise split a type's text or end it.
void AppendEscapedType(std::string_view type, std::string* out) {
  for (std::size_t i = 0; i < type.size(); ++i) {
    const char c = type[i];
    if (c == '.' || c == '\\' || c == '=' || (c == '[' && i == 0)) out->push_back('\\');
    out->push_back(c);
  }
}

// Escapes what would otherwise split the text, join values, or open a type or a bracketed
// name. A value text's escapes of '\' and '+' are the name's escapes already; a '+' left
// joins two values.
void AppendEscaped(std::string_view text, std::string* out) {
  std::size_t plain = 0;  // where the text not yet appended starts
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      ++i;
    } else if (c == '.' || c == '\\' || c == '=' || (c == '[' && i == 0)) {
      out->append(text.substr(plain, i - plain));
      out->push_back('\\');
      plain = i;
    }
  }
  out->append(text.substr(plain));
}

// The naming type in upper case when it is a known one, else as spelled.
std::string_view StandardType(std::string_view type) {
  for (std::string_view known : kNamingTypes) {
    if (EqualsNoCase(known, type)) return known;
  }
  return type;
}

// Gives the standard spelling of a type, part by part of a joined one.
void AssignStandardType(std::string_view type, std::string* out) {
  if (type.find('+') == std::string_view::npos) {
    out->assign(StandardType(type));
    return;
  }
  out->clear();
  for (std::size_t begin = 0;;) {
    const std::size_t end = std::min(type.find('+', begin), type.size());
    out->append(StandardType(type.substr(begin, end - begin)));
    if (end == type.size()) return;
    out->push_back('+');
    begin = end + 1;
  }
}

// Writes a component, its types in standard spelling when standard is set. A component joining
// values writes each value's type before it, where it has one.
void AppendComponent(std::string_view type, bool typed, std::string_view value, std::string* out,
                     bool standard = false) {
  if (!typed) {
    AppendEscaped(value, out);
    return;
  }
  if (type.find('+') == std::string_view::npos && !JoinsValues(value)) {
    AppendEscapedType(standard ? StandardType(type) : type, out);
    out->push_back('=');
    AppendEscaped(value, out);
    return;
  }
  std::size_t typeAt = 0;
  for (std::size_t begin = 0;;) {
    const std::size_t end = JoinedValueEnd(value, begin);
    const std::size_t typeEnd = std::min(type.find('+', typeAt), type.size());
    const std::string_view part =
        typeAt <= type.size() ? type.substr(typeAt, typeEnd - typeAt) : std::string_view();
    typeAt = typeEnd + 1;
    if (!part.empty()) {
      AppendEscapedType(standard ? StandardType(part) : part, out);
      out->push_back('=');
    }
    AppendEscaped(value.substr(begin, end - begin), out);
    if (end == value.size()) return;
    out->push_back('+');
    begin = end + 1;
  }
}

bool MatchesContext(const NameComponent& object, const NdsComponent& context) {
  return EqualsNoCase(object.value, context.value) && TypesMatch(object.type, context.type);
}

// True when the last tailSize components of object equal context[first...].
bool HasTail(const DirName& object, const NdsContext& context, std::size_t first) {
  std::size_t tailSize = context.size() - first;
  std::size_t offset = object.size() - tailSize;
  for (std::size_t k = 0; k < tailSize; ++k) {
    if (!MatchesContext(object[offset + k], context[first + k])) return false;
  }
  return true;
}

void AppendComponents(const DirName& object, std::size_t count, bool typeless, std::string* out) {
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out->push_back('.');
    const NameComponent& part = object[i];
    const bool typed = !typeless && !part.type.empty();
    AppendComponent(part.type, typed, part.value, out, true);
  }
}

}  // namespace

std::string_view StandardBracketedName(std::string_view text) {
  // The names nearly always come in their own spelling, which is compared whole first.
  for (std::string_view known : kBracketedNames) {
    if (known == text) return known;
  }
  for (std::string_view known : kBracketedNames) {
    if (EqualsNoCase(known, text)) return known;
  }
  return {};
}

NWDSCCODE ParseNdsName(std::string_view text, NdsName* name) {
  // The components' room is used again: a name is often parsed into the place of another.
  name->bracketed.clear();
  name->absolute = false;
  name->upLevels = 0;
  std::size_t count = 0;  // components given so far
  const auto done = [&](NWDSCCODE ccode) {
    name->components.resize(count);
    return ccode;
  };
  if (text.empty()) return done(SUCCESSFUL);
  if (text.front() == '[') {
    if (StandardBracketedName(text).empty()) return done(ERR_INVALID_NAME);
    name->bracketed.assign(text);
    return done(SUCCESSFUL);
  }
  // A leading empty piece makes the name absolute; the empty pieces at the end are levels up
  // from the context; an empty piece between two others is no name. A name of dots alone is
  // that many levels up.
  std::size_t pieces = 0;
  std::size_t emptyRun = 0;  // empty pieces since the last one with something in it
  bool leadingEmpty = false;
  Piece piece;
  for (std::size_t begin = 0;; begin = piece.end + 1) {
    if (!NextPiece(text, begin, &piece)) return done(ERR_INVALID_NAME);
    ++pieces;
    if (piece.Empty()) {
      if (pieces == 1) {
        leadingEmpty = true;
      } else {
        ++emptyRun;
      }
    } else {
      if (emptyRun > 0) return done(ERR_INVALID_NAME);
      if (count == name->components.size()) name->components.emplace_back();
      NdsComponent& component = name->components[count];
      if (!TakePiece(text, piece, &component)) return done(ERR_INVALID_NAME);
      ++count;
    }
    if (piece.end == text.size()) break;
  }
  if (count == 0) {
    name->upLevels = pieces - 1;
    return done(SUCCESSFUL);
  }
  name->absolute = leadingEmpty;
  name->upLevels = emptyRun;
  if (name->absolute && name->upLevels > 0) return done(ERR_INVALID_NAME);
  return done(SUCCESSFUL);
}

NWDSCCODE ParseNameContext(std::string_view text, NdsContext* context) {
  context->clear();
  if (text.empty() || EqualsNoCase(text, "[Root]")) return SUCCESSFUL;
  if (text.front() == '.') text.remove_prefix(1);
  NdsName name;
  NWDSCCODE ccode = ParseNdsName(text, &name);
  if (ccode != SUCCESSFUL) return ccode;
  if (!name.bracketed.empty() || name.absolute || name.upLevels > 0 || name.components.empty()) {
    return ERR_INVALID_NAME;
  }
  *context = std::move(name.components);
  return SUCCESSFUL;
}

NWDSCCODE CanonicalizeNdsName(const NdsName& name, const NdsContext& context,
                              std::string* canonical) {
  canonical->clear();
  if (!name.bracketed.empty()) {
    *canonical = name.bracketed;
    return SUCCESSFUL;
  }
  std::size_t baseStart = context.size();
  if (!name.absolute) {
    if (name.upLevels > context.size()) return ERR_INVALID_NAME;
    baseStart = name.upLevels;
  }
  bool reachesRoot = baseStart == context.size();
  const std::size_t own = name.components.size();
  for (std::size_t i = 0; i < own; ++i) {
    const NdsComponent& part = name.components[i];
    if (i > 0) canonical->push_back('.');
    if (part.typed) {
      AppendComponent(part.type, true, part.value, canonical);
      continue;
    }
    std::string_view type = "OU";
    if (i == 0) {
      type = "CN";
    } else if (reachesRoot && i + 1 == own) {
      type = "O";
    }
    AppendComponent(type, true, part.value, canonical);
  }
  for (std::size_t j = baseStart; j < context.size(); ++j) {
    const NdsComponent& part = context[j];
    if (!canonical->empty()) canonical->push_back('.');
    std::string_view type = part.type;
    if (!part.typed) type = (j + 1 == context.size()) ? "O" : "OU";
    AppendComponent(type, true, part.value, canonical);
  }
  if (canonical->empty()) *canonical = "[Root]";
  return SUCCESSFUL;
}

NWDSCCODE ResolveNdsName(const NdsName& name, const NdsContext& context, DirName* full,
                         std::string* special) {
  full->clear();
  special->clear();
  if (!name.bracketed.empty()) {
    std::string_view standard = StandardBracketedName(name.bracketed);
    if (standard != "[Root]") *special = std::string(standard);
    return SUCCESSFUL;
  }
  std::size_t baseStart = context.size();
  if (!name.absolute) {
    if (name.upLevels > context.size()) return ERR_INVALID_NAME;
    baseStart = name.upLevels;
  }
  full->reserve(name.components.size() + context.size() - baseStart);
  for (const NdsComponent& part : name.components) full->push_back({part.type, part.value});
  for (std::size_t j = baseStart; j < context.size(); ++j) {
    full->push_back({context[j].type, context[j].value});
  }
  return SUCCESSFUL;
}

RelativeForm RelativeFormOf(const DirName& object, const NdsContext& context) {
  if (context.empty()) return RelativeForm{object.size(), 0, false};
  // The context object is its own name and one dot, also when [Root] is the container above it.
  if (object.size() == context.size() && HasTail(object, context, 0)) {
    return RelativeForm{1, 1, false};
  }
  for (std::size_t up = 0; up < context.size(); ++up) {
    std::size_t tailSize = context.size() - up;
    if (tailSize >= object.size() || !HasTail(object, context, up)) continue;
    return RelativeForm{object.size() - tailSize, up, false};
  }
  return RelativeForm{object.size(), context.size(), true};
}

std::string WriteRelativeName(const DirName& object, const RelativeForm& form, bool typeless) {
  std::string text;
  WriteRelativeName(object, form, typeless, &text);
  return text;
}

void WriteRelativeName(const DirName& object, const RelativeForm& form, bool typeless,
                       std::string* text) {
  text->clear();
  if (form.absolute) text->push_back('.');
  AppendComponents(object, form.own, typeless, text);
  if (!form.absolute) text->append(form.up, '.');
}

bool MeantName(const DirName& object, const NdsContext& context, const RelativeForm& form,
               bool typeless, DirName* full) {
  for (std::size_t i = 0; i < form.own; ++i) {
    if (object[i].value.empty()) {
      // Nothing written between two dots reads otherwise: the text is read as the client reads it.
      NdsName name;
      std::string special;
      return ParseNdsName(WriteRelativeName(object, form, typeless), &name) == SUCCESSFUL &&
             ResolveNdsName(name, context, full, &special) == SUCCESSFUL && special.empty();
    }
  }
  // The text reads back as written: the object's own components, then the context's, written
  // over the room full has.
  full->resize(form.own + context.size() - form.up);
  for (std::size_t i = 0; i < form.own; ++i) {
    const NameComponent& part = object[i];
    if (!typeless && !part.type.empty()) {
      AssignStandardType(part.type, &(*full)[i].type);
    } else {
      (*full)[i].type.clear();
    }
    (*full)[i].value.assign(part.value);
  }
  for (std::size_t j = form.up; j < context.size(); ++j) {
    NameComponent& component = (*full)[form.own + j - form.up];
    component.type.assign(context[j].type);
    component.value.assign(context[j].value);
  }
  return true;
}

std::string RelativeNdsName(const DirName& object, const NdsContext& context, bool typeless) {
  if (object.empty()) return "[Root]";
  return WriteRelativeName(object, RelativeFormOf(object, context), typeless);
}

}  // namespace larkspur
