/*
 * Gives the directory calls one shared set of completion codes, so that a helper's failure can be
 * handed up unchanged and a caller need only compare with 0. Each failure has a negative value of
 * its own.
 */
#pragma once

#include <cstdint>

namespace larkspur {

/// A completion code: a signed 16-bit value, 0 for success.
using NWDSCCODE = std::int16_t;

inline constexpr NWDSCCODE SUCCESSFUL = 0;
inline constexpr NWDSCCODE ERR_CONTEXT_CREATION = -328;
inline constexpr NWDSCCODE ERR_BUFFER_FULL = -304;
inline constexpr NWDSCCODE ERR_BUFFER_EMPTY = -307;
// Covers a buffer set up for another operation than the call needs, and also a change type or kind
// of information the client does not serve.
inline constexpr NWDSCCODE ERR_BAD_VERB = -308;
// For a buffer or filter cursor that is not among the live ones; a null pointer gets
// ERR_NULL_POINTER and an unknown context ERR_BAD_CONTEXT.
inline constexpr NWDSCCODE ERR_INVALID_HANDLE = -322;
inline constexpr NWDSCCODE ERR_BUFFER_ZERO_LENGTH = -326;
inline constexpr NWDSCCODE ERR_NULL_POINTER = -331;
inline constexpr NWDSCCODE ERR_BAD_KEY = -336;
inline constexpr NWDSCCODE ERR_BAD_CONTEXT = -340;
inline constexpr NWDSCCODE ERR_INVALID_NAME = -342;
inline constexpr NWDSCCODE ERR_DN_TOO_LONG = -353;
inline constexpr NWDSCCODE ERR_RENAME_NOT_ALLOWED = -354;
inline constexpr NWDSCCODE ERR_NOT_ENOUGH_MEMORY = -301;
inline constexpr NWDSCCODE ERR_BAD_SYNTAX = -339;
inline constexpr NWDSCCODE ERR_INVALID_FILTER = -347;
inline constexpr NWDSCCODE ERR_NO_SUCH_ENTRY = -601;
inline constexpr NWDSCCODE ERR_NO_SUCH_VALUE = -602;
inline constexpr NWDSCCODE ERR_NO_SUCH_ATTRIBUTE = -603;
inline constexpr NWDSCCODE ERR_DUPLICATE_VALUE = -614;
inline constexpr NWDSCCODE ERR_DUPLICATE_ACL = -678;
inline constexpr NWDSCCODE ERR_INVALID_ITERATION = -654;
inline constexpr NWDSCCODE ERR_TRANSPORT_FAILURE = -625;  // the server was lost or stopped answering
inline constexpr NWDSCCODE ERR_NO_REFERRALS = -634;       // the server refers the request elsewhere
inline constexpr NWDSCCODE ERR_NO_ACCESS = -672;
inline constexpr NWDSCCODE ERR_FATAL = -699;
inline constexpr NWDSCCODE ERR_CLIENT_NOT_LOADED = -1;

}  // namespace larkspur
