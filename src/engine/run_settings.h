#pragma once

#include <cstdint>
#include <string_view>

#include "console/pager.h"
#include "engine/report_stream.h"

namespace larkspur {

/// Room in MessageBuffer: three names of 257 characters and the fixed text of the longest message.
inline constexpr int kMessageBufferSize = 1024;

/// The process-wide record of option flags and run state. Flags hold 0 or 1.
struct RunSettings {
  std::int16_t clearAll = 0;        // -Z: remove assignments only, grant nothing
  std::int16_t searchSubtree = 0;   // -s: search the whole subtree, not one level
  char MessageBuffer[kMessageBufferSize] = {};  // the one line being shown
  std::int16_t clearFirst = 0;      // read each ACL; remove the trustee's values (-x, -Z, -v)
  std::int16_t lineCount = 0;       // screen rows filled since the last page prompt
  ReportStream reportFile;          // the report stream, open from OpenReport to Terminate
  std::int16_t viewOnly = 0;        // -v: list rights, change nothing
  std::int16_t trusteeGiven = 0;    // the trustee is known before the prompts
  std::int16_t reportOn = 0;        // -f or -F: write the report file
  std::int16_t interrupted = 0;     // ESC at a page prompt: every loop stops
  std::int16_t pagingOn = 0;        // pause at every full page
  std::uint32_t context = 0;        // the run's directory context handle
  std::int16_t contextCreated = 0;  // a directory context exists and must be freed
  std::int16_t objectWildcard = 0;  // the target name holds '*'
  std::int16_t trusteeWildcard = 0; // the trustee name holds '*'
  std::int16_t allTrustees = 0;     // the trustee is "*": every trustee is meant
  std::int16_t objectRights = 0;    // -o: object rights on "[Entry Rights]"
  std::int16_t continuousScroll = 0;// -c: no page pauses during the engine's output
  std::int16_t debug = 0;           // -d: plain diagnostics, no colour, no paging
};

/// The one RunSettings of the process.
extern RunSettings runSettings;

/// Shows text in colour with the run's lineCount and pagingOn; returns 1 after ESC, else 0.
inline int ShowText(std::string_view text, int colour) {
  return PageOut(text, colour, runSettings.lineCount, runSettings.pagingOn, runSettings.debug);
}

}  // namespace larkspur
