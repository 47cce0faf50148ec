#include "engine/outcome_lines.h"

#include <cstdarg>

#include "console/pager.h"
#include "engine/engine_output.h"
#include "engine/message_format.h"
#include "engine/run_settings.h"

namespace larkspur {

namespace {

// Room a piece starts with; the longest lines hold three names and grow it once.
constexpr std::size_t kPieceRoom = 128;

}  // namespace

void OutcomeLines::Add(int colour, bool stored, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  AddList(colour, stored, format, args);
  va_end(args);
}

void OutcomeLines::AddList(int colour, bool stored, const char* format, std::va_list args) {
  if (count_ == pieces_.size()) pieces_.emplace_back();
  LinePiece& piece = pieces_[count_++];
  piece.colour = colour;
  piece.stored = stored;
  std::string& text = piece.text;
  if (text.capacity() < kPieceRoom) text.reserve(kPieceRoom);
  text.resize(text.capacity());
  std::va_list first;
  va_copy(first, args);
  int length = FormatMessage(text.data(), text.size() + 1, format, first);
  va_end(first);
  if (length > static_cast<int>(text.size())) {
    text.resize(static_cast<std::size_t>(length));
    length = FormatMessage(text.data(), text.size() + 1, format, args);
  }
  text.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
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
