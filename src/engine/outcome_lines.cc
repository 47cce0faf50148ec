#include "engine/outcome_lines.h"

#include <cstdarg>

#include "console/pager.h"
#include "engine/engine_output.h"
#include "engine/message_format.h"
#include "engine/run_settings.h"

namespace larkspur {

void OutcomeLines::Add(int colour, bool stored, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  AddList(colour, stored, format, args);
  va_end(args);
}

void OutcomeLines::AddList(int colour, bool stored, const char* format, std::va_list args) {
  if (showing_) {
    if (stopped_) return;
    const int answer = ShowMessage(colour, format, args);
    if (!stored) return;
    runSettings.interrupted = static_cast<std::int16_t>(answer);
    stopped_ = answer != 0;
    return;
  }
  Keep(colour, stored, format, args);
}

void OutcomeLines::Keep(int colour, bool stored, const char* format, std::va_list args) {
  if (count_ == pieces_.size()) pieces_.emplace_back();
  LinePiece& piece = pieces_[count_++];
  piece.colour = colour;
  piece.stored = stored;
  // Formatted where MessageBuffer's lines fit, then copied into the piece's kept room; only a
  // line longer than that (a protected attribute name of a tree's own) is formatted again.
  char line[kMessageBufferSize];
  std::va_list first;
  va_copy(first, args);
  const int length = FormatMessage(line, sizeof line, format, first);
  va_end(first);
  if (length < 0) {
    piece.text.clear();
  } else if (static_cast<std::size_t>(length) < sizeof line) {
    piece.text.assign(line, static_cast<std::size_t>(length));
  } else {
    piece.text.assign(static_cast<std::size_t>(length) + 1, '\0');
    FormatMessage(piece.text.data(), piece.text.size(), format, args);
    piece.text.resize(static_cast<std::size_t>(length));
  }
}

bool ShowLines(const OutcomeLines& lines) {
  for (std::size_t at = 0; at < lines.size(); ++at) {
    const LinePiece& piece = lines[at];
    const int answer = ShowFormatted(piece.colour, piece.text);
    if (!piece.stored) continue;
    runSettings.interrupted = static_cast<std::int16_t>(answer);
    if (answer != 0) return true;
  }
  return false;
}

int LinesRows(const OutcomeLines& lines, int& column, const ShownRoom& room) {
  int rows = 0;
  for (std::size_t at = 0; at < lines.size(); ++at) rows += CountRows(lines[at].text, column, room);
  return rows;
}

}  // namespace larkspur
