#include "pc/terminal_render.h"

#include "pc/code_page.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace larkspur {
namespace {

constexpr int kRowBytes = kScreenColumns * 2;

// The terminal's colour number for each PC colour 0 to 7 (blue and red, cyan and brown swap places).
constexpr std::array<int, 8> kTerminalColour = {0, 4, 2, 6, 1, 5, 3, 7};

// A gap of unchanged cells this short is written over rather than jumped.
constexpr int kMaxRewriteGap = 4;

const std::array<std::string, 128>& SgrTable() {
  static const std::array<std::string, 128> table = [] {
    std::array<std::string, 128> sgr;
    for (int attribute = 0; attribute < 128; ++attribute) {
      int foreground = attribute & 0x0F;
      int background = (attribute >> 4) & 0x07;
      int fg = (foreground & 0x08 ? 90 : 30) + kTerminalColour[foreground & 0x07];
      int bg = 40 + kTerminalColour[background];
      char text[32];
      std::snprintf(text, sizeof text, "\x1b[%d;%dm", fg, bg);
      sgr[attribute] = text;
    }
    return sgr;
  }();
  return table;
}

// Builds the output of one render, keeping track of what the terminal's cursor and colours are.
class Renderer {
 public:
  Renderer(const Frame* lastFrame, const Frame& currentFrame, TerminalSize size)
      : last_(lastFrame),
        current_(currentFrame),
        rows_(std::clamp(size.rows, 0, kScreenRows)),
        columns_(std::clamp(size.columns, 0, kScreenColumns)) {}

  std::string Run() {
    bool lastCursorShown = true;
    if (last_ == nullptr) {
      // The terminal's own colours clear it, so nothing outside the 80 x 25 cells takes ours.
      out_ += "\x1b[0m\x1b[H\x1b[2J";
      row_ = 0;
      column_ = 0;
    } else {
      row_ = last_->cursorRow;
      column_ = last_->cursorColumn;
      lastCursorShown = IsOnScreen(row_, column_);
      if (!lastCursorShown) row_ = -1;
    }
    for (int row = 0; row < rows_; ++row) RenderRow(row);

    int cursorRow = current_.cursorRow;
    int cursorColumn = current_.cursorColumn;
    bool cursorShown = IsOnScreen(cursorRow, cursorColumn);
    if (cursorShown) MoveTo(cursorRow, cursorColumn, false);
    if (last_ == nullptr || cursorShown != lastCursorShown) {
      out_ += cursorShown ? "\x1b[?25h" : "\x1b[?25l";
    }
    return std::move(out_);
  }

 private:
  // The cells that fit on the terminal.
  bool IsOnScreen(int row, int column) const { return row < rows_ && column < columns_; }

  std::uint8_t Char(const Frame& frame, int row, int column) const {
    return frame.cells.bytes[static_cast<std::size_t>(row * kRowBytes + column * 2)];
  }
  std::uint8_t Attr(const Frame& frame, int row, int column) const {
    return frame.cells.bytes[static_cast<std::size_t>(row * kRowBytes + column * 2 + 1)] & 0x7F;
  }
  bool Changed(int row, int column) const {
    if (last_ == nullptr) return true;
    std::size_t at = static_cast<std::size_t>(row * kRowBytes + column * 2);
    return last_->cells.bytes[at] != current_.cells.bytes[at] ||
           ((last_->cells.bytes[at + 1] ^ current_.cells.bytes[at + 1]) & 0x7F) != 0;
  }

  // Blanks are written as spaces like any other cell: an erase would leave their colour to
  // the terminal, and not every terminal erases in the current background.
  void RenderRow(int row) {
    for (int column = 0; column < columns_; ++column) {
      if (!Changed(row, column)) continue;
      MoveTo(row, column, true);
      PutCell(row, column);
    }
  }

  void PutCell(int row, int column) {
    SetAttribute(Attr(current_, row, column));
    out_ += Cp850Glyph(Char(current_, row, column));
    // After the terminal's last column its cursor waits to wrap, and after the screen's last
    // it stands beyond the screen: either way the next cell needs a move, so nothing wraps.
    column_ = column + 1 < columns_ ? column + 1 : -1;
  }

  void SetAttribute(std::uint8_t attribute) {
    if (attribute == attribute_) return;
    out_ += SgrTable()[attribute];
    attribute_ = attribute;
  }

  void MoveTo(int row, int column, bool mayRewrite) {
    if (row == row_ && column == column_) return;
    if (mayRewrite && row == row_ && column_ >= 0 && column > column_ &&
        column - column_ <= kMaxRewriteGap) {
      bool sameColours = true;
      for (int c = column_; c < column; ++c) sameColours &= Attr(current_, row, c) == attribute_;
      if (sameColours) {
        for (int c = column_; c < column; ++c) PutCell(row, c);
        return;
      }
    }
    char text[32];
    if (column == 0) {
      std::snprintf(text, sizeof text, "\x1b[%dH", row + 1);
    } else {
      std::snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, column + 1);
    }
    out_ += text;
    row_ = row;
    column_ = column;
  }

  const Frame* last_;
  const Frame& current_;
  int rows_;     // rows of the screen that fit on the terminal
  int columns_;  // columns of the screen that fit on the terminal
  std::string out_;
  int row_ = -1;        // the terminal cursor's row, -1 when unknown
  int column_ = -1;     // the terminal cursor's column, -1 when unknown
  int attribute_ = -1;  // the attribute last sent, -1 before the first
};

}  // namespace

Frame CaptureFrame() {
  Frame frame;
  frame.cells = ScreenMemory();
  std::uint16_t cursor = BiosCursorWord();
  frame.cursorRow = static_cast<std::uint8_t>(cursor >> 8);
  frame.cursorColumn = static_cast<std::uint8_t>(cursor & 0xFF);
  return frame;
}

std::string Render(const Frame* lastFrame, const Frame& currentFrame, TerminalSize size) {
  return Renderer(lastFrame, currentFrame, size).Run();
}

std::string AttributeSgr(std::uint8_t attribute) { return SgrTable()[attribute & 0x7F]; }

}  // namespace larkspur
