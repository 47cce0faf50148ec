/*
 * Serves key codes from a queue that Add() and Type() fill, and registers itself through
 * UseKeySource().
 */
#include "support/scripted_keyboard.h"

namespace larkspur::testing {

ScriptedKeyboard::ScriptedKeyboard() { UseKeySource(this); }

ScriptedKeyboard::ScriptedKeyboard(std::initializer_list<int> keys) : keys_(keys) {
  UseKeySource(this);
}

ScriptedKeyboard::~ScriptedKeyboard() { UseKeySource(nullptr); }

void ScriptedKeyboard::Restart() {
  keys_.clear();
  readCount_ = 0;
  beforeRead_ = nullptr;
  UseKeySource(this);
}

void ScriptedKeyboard::Add(std::initializer_list<int> keys) {
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

void ScriptedKeyboard::Type(std::string_view text) {
  // Unsigned, so bytes above 127 become codes 128 to 255, not negative ones.
  for (unsigned char c : text) keys_.push_back(c);
}

int ScriptedKeyboard::ReadKey() {
  // Runs first, so the hook can still add the key returned here.
  if (beforeRead_) beforeRead_();
  ++readCount_;
  if (keys_.empty()) return 27;
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace larkspur::testing
