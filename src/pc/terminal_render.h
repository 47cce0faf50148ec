#pragma once

#include "pc/video.h"

#include <cstdint>
#include <string>

namespace larkspur {

/// What the terminal shows: the cells of video memory and the cursor.
struct Frame {
  VideoMemory cells;
  std::uint8_t cursorRow = 0;     // BIOS cursor row; 25 and beyond hide the cursor
  std::uint8_t cursorColumn = 0;  // BIOS cursor column; 80 and beyond hide the cursor
};

/// The size of the terminal drawn on.
struct TerminalSize {
  int rows = kScreenRows;
  int columns = kScreenColumns;
};

/// Returns a copy of video memory and the BIOS cursor.
Frame CaptureFrame();

/// Returns the terminal output that turns lastFrame, as shown, into currentFrame: only the
/// changes, or with a null lastFrame a cleared terminal and every cell. Empty when nothing changed.
/// On a terminal smaller than 80 x 25 only the cells that fit are drawn, no row ever wraps or
/// scrolls, and the cursor is hidden while it stands outside them.
std::string Render(const Frame* lastFrame, const Frame& currentFrame, TerminalSize size = {});

/// Returns the terminal's select-graphic-rendition sequence for a PC attribute (blink ignored).
std::string AttributeSgr(std::uint8_t attribute);

}  // namespace larkspur
