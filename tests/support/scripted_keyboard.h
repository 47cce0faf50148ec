#pragma once

#include "pc/keyboard.h"

#include <deque>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>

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

  /// Drops the script, the read count and the hook, and makes this the keyboard again.
  void Restart();
  /// Adds key codes to the end of the script.
  void Add(std::initializer_list<int> keys);
  /// Adds the bytes of text as key codes (Enter is 13).
  void Type(std::string_view text);
  /// Calls hook (null for none) before each key is handed out, the ESC after the end included.
  void BeforeEachRead(std::function<void()> hook) { beforeRead_ = std::move(hook); }
  /// Returns the number of codes not read yet.
  std::size_t Left() const { return keys_.size(); }
  /// Returns the next code to be read; only while Left() is not 0.
  int Next() const { return keys_.front(); }
  /// Returns the number of codes read so far, the ESC after the end included.
  int ReadCount() const { return readCount_; }

  bool KeyWaiting() override { return true; }
  int ReadKey() override;

 private:
  std::deque<int> keys_;
  int readCount_ = 0;
  std::function<void()> beforeRead_;
};

}  // namespace larkspur::testing
