#pragma once

#include <cstdint>
#include <string_view>

namespace larkspur {

/// The screen writer's state: where text goes and in which attribute.
struct VideoState {
  std::uint16_t videoSegment = 0xB800;  // paragraph of the colour text screen; never changed
  std::uint8_t cursorRow = 0;           // row of the next character, 0 to 24
  std::uint8_t cursorColumn = 0;        // column of the next character, 0 to 79
  std::uint8_t fillChar = ' ';          // character of cells blanked by scrolling or form feed
  std::uint8_t attribute = 0x07;        // attribute of every character written and cell blanked
  std::uint16_t outputCount = 0;        // characters written by the current AttrPrintf call
};

/// The one VideoState of the process.
extern VideoState videoState;

/// Writes the formatted text straight into video memory at the BIOS cursor.
/// Knows "%s", "%c", "%a*", "%a" with hex digits and "%%". Returns the characters written.
int AttrPrintf(const char* format, ...);

/// Writes text as AttrPrintf("%s", text) does; returns the line feeds in it.
int WriteScreenText(std::string_view text);

/// Sets the attribute of every cell of the rectangle to videoState.attribute.
/// Returns 1 (and changes nothing) for a rectangle off the screen or upside down, else 0.
int FillAttribute(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right);

/// Moves the hardware cursor; -1 keeps the row or column. Returns 1 for a place off the screen, else 0.
int SetCursor(int row, int column);

/// Clears the screen in the attribute under the cursor and homes the cursor.
void ClearScreen();

/// Clears the screen in the given attribute and homes the cursor.
void ClearScreenIn(std::uint8_t attribute);

}  // namespace larkspur
