#pragma once

#include "pc/keyboard.h"

#include <deque>
#include <initializer_list>
#include <string_view>

namespace larkspur::testing {

/// A keyboard that hands out a script of key codes; once it runs out every read is ESC (27),
/// as at the end of input. While it lives it is the keyboard of the process.
class ScriptedKeyboard : public KeySource {
 public:
  ScriptedKeyboard();
  /// Starts with the given key codes (an extended key is written as 0 and its scan code).
  ScriptedKeyboard(std::initializer_list<int> keys);
  ~ScriptedKeyboard() override;
  ScriptedKeyboard(const ScriptedKeyboard&) = delete;
  ScriptedKeyboard& operator=(const ScriptedKeyboard&) = delete;

  /// Adds key codes to the end of the script.
  void Add(std::initializer_list<int> keys);
  /// Adds the bytes of text as key codes (Enter is 13).
  void Type(std::string_view text);
  /// Returns the number of codes not read yet.
  std::size_t Left() const { return keys_.size(); }
  /// Returns the number of codes read so far, the ESC after the end included.
  int ReadCount() const { return readCount_; }

  bool KeyWaiting() override { return true; }
  int ReadKey() override;

 private:
  std::deque<int> keys_;
  int readCount_ = 0;
};

}  // namespace larkspur::testing
