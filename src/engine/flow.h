#pragma once

namespace larkspur {

/// How a stage of ModifyObject ends: the call goes on, or it takes the exit path.
enum class Flow { Next, Exit };

/// Returns Flow::Exit when stop is set (as after ESC at a page prompt), else Flow::Next.
inline Flow ExitIf(bool stop) { return stop ? Flow::Exit : Flow::Next; }

}  // namespace larkspur
