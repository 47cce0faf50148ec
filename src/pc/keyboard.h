#pragma once

namespace larkspur {

/// Where keys come from; tests put a scripted one in place of the real keyboard.
class KeySource {
 public:
  virtual ~KeySource() = default;
  /// Returns true when a key can be read at once.
  virtual bool KeyWaiting() = 0;
  /// Returns one key code 0 to 255; an extended key comes as 0, then its scan code.
  virtual int ReadKey() = 0;
};

/// Makes source the keyboard; null puts the real one (standard input) back.
void UseKeySource(KeySource* source);

/// Returns true when a key is waiting.
bool KeyWaiting();

/// Reads one key without echo, showing the screen and announcing a pause first. The end of
/// input, and every read once a stop signal came (stop_signals.h), reads as ESC (27).
int ReadKey();

}  // namespace larkspur
