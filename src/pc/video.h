#pragma once

#include <array>
#include <cstdint>

namespace larkspur {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

/// The colour text screen at B800h: per cell a character byte, then an attribute byte,
/// the cell of row r and column c at offset r * 160 + c * 2.
struct VideoMemory {
  std::array<std::uint8_t, kScreenRows * kScreenColumns * 2> bytes{};
};

/// The screen memory of the one display, row 0 first, as the adapter holds it. Whoever reads or
/// writes it asks again after the screen writer has written (see ScrollScreenUp).
VideoMemory& ScreenMemory();

/// The 160 bytes of a row (0 to 24) for the screen writer, which writes and scrolls the screen
/// far more often than anybody looks at it. Good until the next ScrollScreenUp or ScreenMemory.
std::uint8_t* ScreenRow(int row);

/// Rows 1 to 24 move up one row and the bottom row is set to fill in attribute. The rows are
/// only renumbered here; ScreenMemory puts them back in their places when somebody looks.
void ScrollScreenUp(std::uint8_t fill, std::uint8_t attribute);

/// The BIOS cursor word of page 0 (0040:0050): low byte the column, high byte the row. The
/// screen writer looks at it as every write starts and ends, so it is reached without a call.
inline std::uint16_t& BiosCursorWord() {
  static std::uint16_t cursorWord = 0;
  return cursorWord;
}

/// Video service 02h: sets the cursor of page 0.
inline void BiosSetCursor(std::uint8_t row, std::uint8_t column) {
  BiosCursorWord() = static_cast<std::uint16_t>((row << 8) | column);
}

/// Video service 08h: returns the cell under the cursor, character in the low byte, attribute in the high.
std::uint16_t BiosReadCell();

/// Video service 06h: scrolls the window up by lines (0 blanks it), filling with spaces in attribute.
void BiosScrollUp(std::uint8_t lines, std::uint8_t top, std::uint8_t left, std::uint8_t bottom,
                  std::uint8_t right, std::uint8_t attribute);

/// The speaker's beep: the terminal bell on the terminal display, nothing on the stream display.
void Beep();

}  // namespace larkspur
