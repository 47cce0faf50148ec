#pragma once

#include <deque>

namespace larkspur {

/// ByteSource::ReadByte found nothing within its wait.
inline constexpr int kNoByte = -1;
/// ByteSource::ReadByte met the end of the input.
inline constexpr int kEndOfInput = -2;

/// Where the raw bytes of the keyboard come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Returns the next byte 0 to 255, kNoByte after waitMs (negative: no limit), or kEndOfInput.
  virtual int ReadByte(int waitMs) = 0;
};

/// How long a key sequence or a character may take to arrive whole.
inline constexpr int kSequenceWaitMs = 50;

/// The scan code given to key sequences the keyboard does not know.
inline constexpr int kUnknownKeyScanCode = 0xFF;

/// Turns terminal bytes into PC key codes: sequences into 0 and a scan code, UTF-8 into code page 850.
class KeyDecoder {
 public:
  explicit KeyDecoder(ByteSource* source) : source_(source) {}
  /// Returns true when a code is decoded and waiting (the scan code of an extended key, say).
  bool HasPendingKey() const { return !pendingKeys_.empty() || !pushedBack_.empty(); }
  /// Returns the next key code, waiting for it; the end of input reads as ESC (27).
  int ReadKey();

 private:
  int NextByte(int waitMs);
  int DecodeEscape();
  int DecodeSequence(int introducer);
  int DecodeUtf8(int lead, bool* dropped);

  ByteSource* source_;
  std::deque<int> pendingKeys_;  // decoded codes still to hand out
  std::deque<int> pushedBack_;   // bytes read ahead that begin keys of their own
};

}  // namespace larkspur
