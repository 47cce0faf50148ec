#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directory/nwds_codes.h"
#include "directory/rules/nds_name.h"
#include "directory/rules/tree_store.h"

namespace larkspur {

struct ClientContext;

/// Converts the directory's UTF-8 to the client's code page 850 text, characters the code page
/// lacks, controls and "{" as escapes. Returns false (out untouched) when it is not UTF-8.
bool Utf8ToClientText(std::string_view utf8, std::string* out);

/// Gives a UTF-8 name as client text. Returns 0, ERR_DN_TOO_LONG, or ERR_INVALID_NAME when it is
/// not UTF-8 (text then untouched).
NWDSCCODE ToClientName(std::string_view utf8, std::string* text);

/// Copies a UTF-8 name as client text into out (MAX_DN_CHARS + 1 bytes).
/// Returns 0, ERR_DN_TOO_LONG, or ERR_INVALID_NAME when it is not UTF-8.
NWDSCCODE CopyClientName(std::string_view utf8, char* out);

/// Writes the canonical name (see CanonicalizeNdsName) of a code page 850 name in a context as
/// client text at out (MAX_DN_CHARS + 1 bytes), with its terminator. Returns 0, or
/// ERR_INVALID_NAME, ERR_DN_TOO_LONG or ERR_NULL_POINTER with out untouched.
NWDSCCODE CanonicalClientName(const ClientContext& context, const char* text, char* out);

/// Looks up the entry a code page 850 name names in a context. Returns 0, ERR_NO_SUCH_ENTRY,
/// ERR_INVALID_NAME or ERR_CLIENT_NOT_LOADED. *found, when given, tells whether text is the name
/// the context's search gave back for the entry, in the same context and flags at the same version
/// of the store's names.
NWDSCCODE LookUpClientName(const ClientContext& context, const char* text, EntryId* id,
                           bool* found = nullptr);

/// Writes a full name relative to the context (UTF-8): typeless if asked, unless that fits another.
/// self is the entry the name names, when the caller has it from the store.
std::string ReturnedName(const ClientContext& context, const DirName& object,
                         std::optional<EntryId> self = std::nullopt);

/// Writes the names a search gives back for the entries a store found, as ReturnedName with
/// self writes them; its room serves one name after another.
class FoundEntryNames {
 public:
  /// Writes into text the name ReturnedName gives for the entry self of the client's store, with
  /// the name the store gives it. Returns 0, or what NameOf returned.
  NWDSCCODE Write(const ClientContext& context, EntryId self, std::string* text);

 private:
  std::vector<NamePartView> parts_;
  DirName name_;
};

/// As ReturnedName without self, into text (its room reused); a name given back lately is
/// taken as it was while the store's names stay as they were.
void GiveBackName(const ClientContext& context, const DirName& object, std::string* text);

}  // namespace larkspur
