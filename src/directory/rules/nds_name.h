#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "directory/nwds_codes.h"
#include "directory/rules/tree_store.h"

namespace larkspur {

/// One component of an NDS name as written, unescaped, in UTF-8.
struct NdsComponent {
  std::string type;    // naming type as written, empty when none was written
  std::string value;   // naming value
  bool typed = false;  // an '=' was written, so "=Bob" keeps its empty type
  bool operator==(const NdsComponent&) const = default;
};

/// An NDS name split into its parts.
struct NdsName {
  std::string bracketed;                 // "[Root]", "[Public]", ... as written, when it is one
  std::vector<NdsComponent> components;  // object first; empty for the context itself
  bool absolute = false;                 // written with a leading '.'
  std::size_t upLevels = 0;              // trailing dots: components taken off the context
};

/// A name context: a full name from [Root], top last; empty for [Root].
using NdsContext = std::vector<NdsComponent>;

/// Parses an NDS name written in UTF-8. Returns 0 or ERR_INVALID_NAME.
NWDSCCODE ParseNdsName(std::string_view text, NdsName* name);

/// Parses a name context ("" or "[Root]" for the root, a leading '.' allowed). Returns 0 or ERR_INVALID_NAME.
NWDSCCODE ParseNameContext(std::string_view text, NdsContext* context);

/// Writes the full typed name (no leading dot) that name means in context. Returns 0 or ERR_INVALID_NAME.
NWDSCCODE CanonicalizeNdsName(const NdsName& name, const NdsContext& context,
                              std::string* canonical);

/// Gives the full name that name means in context, typeless components with an empty type; a
/// bracketed name other than [Root] goes to special instead. Returns 0 or ERR_INVALID_NAME.
NWDSCCODE ResolveNdsName(const NdsName& name, const NdsContext& context, DirName* full,
                         std::string* special);

/// Writes the name of object (full, as the tree spells it) relative to context; no types if typeless.
std::string RelativeNdsName(const DirName& object, const NdsContext& context, bool typeless);

/// How the name of an object relative to a context is written: the object's first own
/// components, then up dots (the context's components above the name's own that are left out);
/// or the whole name from [Root] after a dot.
struct RelativeForm {
  std::size_t own = 0;
  std::size_t up = 0;
  bool absolute = false;
};

/// Returns how RelativeNdsName writes the name of a (nonempty) object relative to context.
RelativeForm RelativeFormOf(const DirName& object, const NdsContext& context);

/// Writes the name of a (nonempty) object in a form; no types if typeless.
std::string WriteRelativeName(const DirName& object, const RelativeForm& form, bool typeless);
/// As above, into text (its room reused).
void WriteRelativeName(const DirName& object, const RelativeForm& form, bool typeless,
                       std::string* text);

/// Gives the full name (as ResolveNdsName gives it) that the name of object written in form
/// means in context, written over the room full has. Returns false when the written text is no
/// valid name.
bool MeantName(const DirName& object, const NdsContext& context, const RelativeForm& form,
               bool typeless, DirName* full);

/// Returns the standard spelling of a bracketed name ("[Public]"), or "" when text is none of them.
std::string_view StandardBracketedName(std::string_view text);

}  // namespace larkspur
