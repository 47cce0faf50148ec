#pragma once

#include "directory/client/ds_buffer.h"

namespace larkspur {

/// Returns true when a text of a buffer holds printable ASCII but "{" only, which the client's
/// text spells byte for byte: what names nearly always are.
bool IsPlainText(BufferText text);
/// IsPlainText of both texts.
bool ArePlainTexts(BufferText first, BufferText second);

/// Writes a plain text (see IsPlainText) at out as the client's text, one byte a code unit, and
/// its terminator. Returns the byte after the terminator.
char* PutPlainText(BufferText text, char* out);

}  // namespace larkspur
