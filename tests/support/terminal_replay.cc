/*
 * Plays terminal output onto a grid of cells and compares the grid with a PC text frame. Feed
 * splits the bytes into glyphs for Put and escape sequences for Control, which passes colour
 * changes on to Sgr. They share the cursor, the current colours and a pending wrap, all of which
 * carry over from one Feed to the next. Show sets the grid directly from a frame, as a starting
 * point for output that only sends changes. Unexpected output is added to errors_, which
 * Difference does not look at.
 */
#include "support/terminal_replay.h"

#include "pc/code_page.h"

#include <algorithm>

namespace larkspur::testing {
namespace {

// PC colour for each terminal colour 0 to 7.
constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Judges by the lead byte alone; the bytes after it are not checked. 0 means that no character can
// start here, as with a continuation byte (0x80 to 0xBF).
int Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  return 0;
}

}  // namespace

// Both sizes must be at least 1, since Put writes to the cursor's cell without a range check.
TerminalReplay::TerminalReplay(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

void TerminalReplay::Show(const Frame& frame) {
  for (int row = 0; row < kScreenRows && row < rows_; ++row) {
    for (int column = 0; column < kScreenColumns && column < columns_; ++column) {
      // A frame row takes 160 bytes, two per cell: character, then attribute. Row 1, column 3 is
      // at 166, its attribute at 167.
      std::size_t at = static_cast<std::size_t>(row * 160 + column * 2);
      ReplayCell& cell = Cell(row, column);
      cell.glyph = Cp850Glyph(frame.cells.bytes[at]);
      // The top bit, blink on a PC, is dropped: what remains is a foreground of 0 to 15 and a
      // background of 0 to 7, the range CurrentAttribute can produce.
      cell.attribute = frame.cells.bytes[at + 1] & 0x7F;
    }
  }
  // A cursor outside the frame or this terminal counts as hidden. Its position is still clamped,
  // so that later output starts from a valid cell.
  cursorVisible_ = frame.cursorRow < std::min(rows_, kScreenRows) &&
                   frame.cursorColumn < std::min(columns_, kScreenColumns);
  cursorRow_ = std::min<int>(frame.cursorRow, rows_ - 1);
  cursorColumn_ = std::min<int>(frame.cursorColumn, columns_ - 1);
  pendingWrap_ = false;
}

// Each call must hold whole sequences and characters: one cut off at the end is noted as an error,
// not joined with the next call's output.
void TerminalReplay::Feed(std::string_view output) {
  std::size_t i = 0;
  while (i < output.size()) {
    unsigned char c = static_cast<unsigned char>(output[i]);
    if (c == 0x1B) {
      if (i + 1 >= output.size() || output[i + 1] != '[') {
        errors_ += "lone ESC; ";
        ++i;
        continue;
      }
      std::size_t j = i + 2;
      std::string params;
      // Collects bytes 0x20 to 0x3F; the first byte beyond them ends the sequence and names it.
      // ESC[12;40H gives the parameters "12;40" and the final H.
      while (j < output.size() && static_cast<unsigned char>(output[j]) >= 0x20 &&
             static_cast<unsigned char>(output[j]) <= 0x3F) {
        params += output[j++];
      }
      if (j >= output.size()) {
        errors_ += "unfinished sequence; ";
        return;
      }
      Control(output[j], params);
      i = j + 1;
    } else if (c == '\r') {
      cursorColumn_ = 0;
      pendingWrap_ = false;
      ++i;
    } else if (c == '\n') {
      // A line feed keeps the column, and on the last row it changes nothing, as this terminal
      // does not scroll.
      if (cursorRow_ + 1 < rows_) ++cursorRow_;
      pendingWrap_ = false;
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      errors_ += "control byte " + std::to_string(c) + " sent; ";
      ++i;
    } else {
      int length = Utf8Length(c);
      if (length == 0 || i + static_cast<std::size_t>(length) > output.size()) {
        errors_ += "broken UTF-8; ";
        // Only one byte is skipped, so playback can pick up again at the next valid character.
        ++i;
        continue;
      }
      Put(std::string(output.substr(i, static_cast<std::size_t>(length))));
      i += static_cast<std::size_t>(length);
    }
  }
}

int TerminalReplay::CurrentAttribute() const {
  // Both colours must be set for a PC attribute; one default makes the whole cell default.
  // Foreground 14 on background 1 gives 14 | 16 = 30.
  return foreground_ < 0 || background_ < 0 ? kDefaultColours : foreground_ | (background_ << 4);
}

void TerminalReplay::Put(const std::string& glyph) {
  // Filling the last column only sets pendingWrap_. The wrap, and its error, come with the next
  // glyph, so a full row followed by a cursor move is fine.
  if (pendingWrap_) {
    errors_ += "a row wrapped; ";
    pendingWrap_ = false;
    cursorColumn_ = 0;
    if (cursorRow_ + 1 < rows_) ++cursorRow_;
  }
  ReplayCell& cell = Cell(cursorRow_, cursorColumn_);
  cell.glyph = glyph;
  cell.attribute = CurrentAttribute();
  if (cursorColumn_ + 1 < columns_) {
    ++cursorColumn_;
  } else {
    pendingWrap_ = true;
  }
}

void TerminalReplay::Control(char final, const std::string& params) {
  if (!params.empty() && params[0] == '?') {
    if (params == "?25" && (final == 'h' || final == 'l')) {
      cursorVisible_ = final == 'h';
    } else {
      errors_ += "unknown private sequence " + params + final + "; ";
    }
    return;
  }
  std::vector<int> numbers;
  // -1 stands for an omitted number: "12;40" gives {12, 40}, "5;" gives {5, -1} and no parameters
  // give {-1}.
  int value = -1;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
    } else if (c == ';') {
      numbers.push_back(value);
      value = -1;
    } else {
      errors_ += std::string("odd parameter in ") + params + final + "; ";
      return;
    }
  }
  numbers.push_back(value);
  // Omitted and zero parameters both take the fallback, so a bare H goes to the top left cell.
  auto number = [&](std::size_t index, int fallback) {
    return index < numbers.size() && numbers[index] > 0 ? numbers[index] : fallback;
  };
  // Erased cells take the current colours, not the terminal's defaults.
  int blank = CurrentAttribute();
  switch (final) {
    case 'H':
      // Positions are sent counting from 1 and kept counting from 0: 12;40 becomes row 11, column
      // 39. Larger values stop at the last row or column.
      cursorRow_ = std::min(number(0, 1), rows_) - 1;
      cursorColumn_ = std::min(number(1, 1), columns_) - 1;
      pendingWrap_ = false;
      break;
    case 'J':
      if (number(0, 0) != 2) {
        errors_ += "partial clear; ";
        break;
      }
      for (ReplayCell& cell : cells_) cell = ReplayCell{" ", blank};
      break;
    case 'X': {
      int count = number(0, 1);
      // Erases count cells from the cursor on, at most to the end of the row, and leaves the
      // cursor where it is.
      for (int c = cursorColumn_; c < columns_ && c < cursorColumn_ + count; ++c) {
        Cell(cursorRow_, c) = ReplayCell{" ", blank};
      }
      pendingWrap_ = false;
      break;
    }
    case 'K':
      for (int c = cursorColumn_; c < columns_; ++c) Cell(cursorRow_, c) = ReplayCell{" ", blank};
      break;
    case 'm':
      Sgr(numbers);
      break;
    default:
      errors_ += std::string("unknown sequence ") + params + final + "; ";
  }
}

void TerminalReplay::Sgr(const std::vector<int>& numbers) {
  for (int n : numbers) {
    // An omitted number arrives as -1, so ESC[m resets both colours just as ESC[0m does.
    if (n <= 0) {
      foreground_ = -1;
      background_ = -1;
    } else if (n >= 30 && n <= 37) {
      // Terminals count red as 1 and blue as 4, PCs the other way round: 31 becomes 4 and 34
      // becomes 1.
      foreground_ = kPcColour[n - 30];
    } else if (n >= 90 && n <= 97) {
      // The bright colours set bit 3: 93 gives 6 | 8 = 14, yellow.
      foreground_ = kPcColour[n - 90] | 8;
    } else if (n >= 40 && n <= 47) {
      background_ = kPcColour[n - 40];
    } else if (n == 39) {
      foreground_ = -1;
    } else if (n == 49) {
      background_ = -1;
    } else {
      errors_ += "unknown colour " + std::to_string(n) + "; ";
    }
  }
}

std::string TerminalReplay::Difference(const Frame& frame) const {
  const int rows = std::min(rows_, kScreenRows);
  const int columns = std::min(columns_, kScreenColumns);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      std::size_t at = static_cast<std::size_t>(row * 160 + column * 2);
      const std::string& glyph = Cp850Glyph(frame.cells.bytes[at]);
      // Masked as in Show, so a blink bit in the frame never counts as a difference.
      int attribute = frame.cells.bytes[at + 1] & 0x7F;
      const ReplayCell& cell = Cell(row, column);
      if (cell.glyph != glyph || cell.attribute != attribute) {
        return "cell " + std::to_string(row) + "," + std::to_string(column) + " shows '" +
               cell.glyph + "' in " + std::to_string(cell.attribute) + ", wanted '" + glyph +
               "' in " + std::to_string(attribute);
      }
    }
  }
  // The same visibility rule as in Show. The position is compared only for a cursor that should be
  // shown, since a hidden one may rest anywhere.
  bool shown = frame.cursorRow < rows && frame.cursorColumn < columns;
  if (shown != cursorVisible_) return shown ? "cursor hidden" : "cursor shown";
  if (shown && (cursorRow_ != frame.cursorRow || cursorColumn_ != frame.cursorColumn)) {
    return "cursor at " + std::to_string(cursorRow_) + "," + std::to_string(cursorColumn_);
  }
  return "";
}

}  // namespace larkspur::testing
