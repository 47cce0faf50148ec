#pragma once

#include <string>
#include <string_view>

namespace larkspur {

struct Buf_T;
struct ClientContext;
struct FoundEntry;

/// Returns a DN (UTF-8) as code page 850 text for a message: every byte of a control character
/// (C0, DEL, C1) or of a character the code page lacks, and every byte that is not UTF-8,
/// written as its RFC 4514 escape "\XX", so the text reads back as the same DN.
std::string DnForMessage(std::string_view dn);

/// Writes one line on standard error naming by its DN the object whose name, as the client
/// would give it back (UTF-8, relative to the context), is longer than the program can hold.
/// Writes nothing when that name leads to no object.
void ReportNameTooLong(const ClientContext& context, std::string_view returnedName);

/// Writes that line for the object of a DN (UTF-8).
void ReportDnTooLong(std::string_view dn);

/// Appends to a search result, for a found entry whose name as the client gives it back (UTF-8)
/// is longer than the program can hold, a record that no buffer is too small for: reading it
/// gives ERR_DN_TOO_LONG and the line naming the entry, as the record of a name that fits the
/// buffer does. Returns false when the name is not too long, or the record does not fit either.
bool AppendLongNamedObject(Buf_T* buf, const FoundEntry& entry, std::string_view returnedName);

}  // namespace larkspur
