#pragma once

#include <string>
#include <string_view>

#include "directory/nds_name.h"
#include "directory/nwds_codes.h"
#include "directory/tree_store.h"

namespace larkspur {

struct ClientContext;

/// Converts UTF-8 to code page 850. Returns false (out untouched) when a character has no place
/// in it or the text holds a NUL.
bool Utf8ToClientText(std::string_view utf8, std::string* out);

/// Converts a UTF-8 message line of the client to code page 850 for standard error: a character
/// the code page lacks, a control character or a byte that is not UTF-8 is shown as <U+XXXX>
/// or <XX>, so the line reads the same everywhere and carries no control sequence.
std::string ClientMessageText(std::string_view utf8);

/// Copies a UTF-8 name as code page 850 into out (MAX_DN_CHARS + 1 bytes).
/// Returns 0, ERR_DN_TOO_LONG, or ERR_INVALID_NAME when the code page lacks a character.
NWDSCCODE CopyClientName(std::string_view utf8, char* out);

/// Parses a code page 850 name given to the client. Returns 0 or ERR_INVALID_NAME.
NWDSCCODE ParseClientName(const char* text, NdsName* name);

/// Gives the full name that a code page 850 name means in a context; bracketed names other than
/// [Root] go to special. Returns 0, ERR_INVALID_NAME, or ERR_NULL_POINTER.
NWDSCCODE ResolveClientName(const ClientContext& context, const char* text, DirName* full,
                            std::string* special);

/// Looks up the entry a code page 850 name names in a context. Returns 0, ERR_NO_SUCH_ENTRY,
/// ERR_INVALID_NAME or ERR_CLIENT_NOT_LOADED.
NWDSCCODE LookUpClientName(const ClientContext& context, const char* text, EntryId* id);

/// Writes a full name relative to the context (UTF-8): typeless if asked, unless that fits another.
std::string ReturnedName(const ClientContext& context, const DirName& object);

}  // namespace larkspur
