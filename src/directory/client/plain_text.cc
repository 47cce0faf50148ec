/*
 * Tests and narrows buffer texts by handing their counted units to the shared ASCII routines.
 */
#include "directory/client/plain_text.h"

#include "pc/ascii_run.h"

namespace larkspur {

bool IsPlainText(BufferText text) { return ArePlainUnits(text.units, text.count); }

bool ArePlainTexts(BufferText first, BufferText second) {
  return ArePlainUnits(first.units, first.count) && ArePlainUnits(second.units, second.count);
}

// out needs text.count + 1 bytes: 3 units return out + 4.
char* PutPlainText(BufferText text, char* out) {
  NarrowPlainUnits(text.units, text.count, out);
  out[text.count] = '\0';
  return out + text.count + 1;
}

}  // namespace larkspur
