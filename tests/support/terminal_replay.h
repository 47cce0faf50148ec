#pragma once

#include "pc/terminal_render.h"

#include <string>
#include <string_view>
#include <vector>

namespace larkspur::testing {

/// A small terminal that plays back what the terminal display sends: UTF-8 glyphs, cursor
/// moves, colours, clears and erases. Anything else is noted as an error.
class TerminalReplay {
 public:
  /// The attribute of cells in the terminal's own colours.
  static constexpr int kDefaultColours = -1;

  explicit TerminalReplay(int rows = kScreenRows, int columns = kScreenColumns);

  /// Makes the terminal show frame, as right after it was rendered.
  void Show(const Frame& frame);
  /// Plays back terminal output.
  void Feed(std::string_view output);

  /// Returns "" when the terminal shows frame (cells, colours, cursor) as far as it fits on the
  /// terminal, else what differs first.
  std::string Difference(const Frame& frame) const;
  /// Returns the sequences and bytes the terminal did not understand, and each wrapped row.
  const std::string& Errors() const { return errors_; }

  /// Returns the UTF-8 glyph shown in the cell.
  const std::string& GlyphAt(int row, int column) const { return Cell(row, column).glyph; }
  /// Returns the PC attribute the cell shows, or kDefaultColours.
  int AttributeAt(int row, int column) const { return Cell(row, column).attribute; }
  /// Returns the row of the terminal's cursor.
  int cursorRow() const { return cursorRow_; }
  /// Returns the column of the terminal's cursor.
  int cursorColumn() const { return cursorColumn_; }
  /// Returns true while the cursor is shown.
  bool cursorVisible() const { return cursorVisible_; }

 private:
  struct ReplayCell {
    std::string glyph = " ";
    int attribute = kDefaultColours;
  };

  const ReplayCell& Cell(int row, int column) const {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }
  ReplayCell& Cell(int row, int column) {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }
  /// Returns the PC attribute text is written in now, or kDefaultColours.
  int CurrentAttribute() const;
  void Put(const std::string& glyph);
  void Control(char final, const std::string& params);
  void Sgr(const std::vector<int>& numbers);

  int rows_;
  int columns_;
  std::vector<ReplayCell> cells_;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  bool pendingWrap_ = false;  // the last column was written; the next glyph wraps
  bool cursorVisible_ = true;
  int foreground_ = -1;  // PC colour 0 to 15, -1 for the terminal's own
  int background_ = -1;  // PC colour 0 to 7, -1 for the terminal's own
  std::string errors_;
};

}  // namespace larkspur::testing
