#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

#include "pc/display.h"

namespace larkspur {

/// One piece of a shown line: its colour, its text, and whether ESC at a page prompt it brings
/// stops the walk (a stored piece) or is let pass.
struct LinePiece {
  int colour = 0;
  bool stored = false;
  std::string text;
};

/// Lines of an object as data, made before they are shown (so that they can wait for the
/// directory's answer, or be measured first). The pieces' room is kept from one use to the next.
class OutcomeLines {
 public:
  /// Empty, keeping the pieces as they are added.
  void Clear() {
    count_ = 0;
    showing_ = false;
    stopped_ = false;
  }
  /// Empty, showing each piece as it is added instead (ShowLines' way, without keeping it):
  /// for lines made just when they are due. After ESC at a stored piece's prompt the pieces
  /// that follow are left out and Stopped() tells.
  void ShowAsAdded() {
    Clear();
    showing_ = true;
  }
  bool Stopped() const { return stopped_; }
  /// Formats a piece as the engine formats its messages and adds it.
  void Add(int colour, bool stored, const char* format, ...) __attribute__((format(printf, 4, 5)));
  void AddList(int colour, bool stored, const char* format, std::va_list args);
  std::size_t size() const { return count_; }
  const LinePiece& operator[](std::size_t at) const { return pieces_[at]; }

 private:
  void Keep(int colour, bool stored, const char* format, std::va_list args);

  std::vector<LinePiece> pieces_;
  std::size_t count_ = 0;
  bool showing_ = false;
  bool stopped_ = false;
};

/// Shows the pieces in order, each mirrored to the report as ShowStored and ShowPiece show
/// theirs. Returns true after ESC at a prompt a stored piece brought (interrupted is set then and
/// the pieces after it are not shown).
bool ShowLines(const OutcomeLines& lines);

/// The rows the pager counts for the lines shown from column; column moves on past them.
int LinesRows(const OutcomeLines& lines, int& column, const ShownRoom& room);

}  // namespace larkspur
