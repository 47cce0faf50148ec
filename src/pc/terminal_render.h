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

/// Returns a copy of video memory and the BIOS cursor.
Frame CaptureFrame();

/// Returns the terminal output that turns lastFrame, as shown, into currentFrame: only the
/// changes, or with a null lastFrame a cleared terminal and every cell. Empty when nothing changed.
std::string Render(const Frame* lastFrame, const Frame& currentFrame);

/// Returns the terminal's select-graphic-rendition sequence for a PC attribute (blink ignored).
std::string AttributeSgr(std::uint8_t attribute);

}  // namespace larkspur
