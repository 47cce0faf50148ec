#pragma once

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
/// ERR_INVALID_NAME or ERR_CLIENT_NOT_LOADED.
NWDSCCODE LookUpClientName(const ClientContext& context, const char* text, EntryId* id);

/// Reads the subject of a change's ACL value (UTF-8) in a context: the full name it means, or the
/// bracketed subject it stands for ("[Root]" for the root itself). Returns 0 or the name's fault.
NWDSCCODE ReadChangeSubject(const ClientContext& context, std::string_view text, DirName* subject,
                            std::string* special);

/// Writes a full name relative to the context (UTF-8): typeless if asked, unless that fits another.
std::string ReturnedName(const ClientContext& context, const DirName& object);

/// As ReturnedName, as a view of the text the context's names hold (valid until the next call
/// on them). Returns true, with the entry in *id when id is given, when object names an entry of
/// the store; a name given back lately is taken as it was while the names it stands on stay as
/// they were (see ContextNames).
bool GiveBackName(const ClientContext& context, const DirName& object, std::string_view* text,
                  EntryId* id = nullptr);

/// As GiveBackName for the subject of an ACL value the store read, which holds the name by the
/// entry the store said it finds (value.subjectId) when the store knows it.
bool GiveBackSubjectName(const ClientContext& context, const StoredAclValue& value,
                         std::string_view* text);

/// As GiveBackName for a search's result, whose entry the store gave with it (entry.id): the
/// name is not looked up again. Returns true when entry.id is an entry.
bool GiveBackFoundName(const ClientContext& context, const FoundEntry& entry,
                       std::string_view* text);

}  // namespace larkspur
