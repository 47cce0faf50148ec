#include "pc/key_decoder.h"

#include "pc/code_page.h"
#include "pc/utf8.h"

#include <string>

namespace larkspur {
namespace {

constexpr int kEsc = 27;
// Ctrl-@ (the NUL byte) comes from the PC keyboard as an extended key, so that a 0 always
// announces a scan code.
constexpr int kNulScanCode = 3;
constexpr int kMaxSequenceBytes = 32;

struct FinalKey {
  char final;
  int scanCode;
};

// Finals that name a key by themselves, after CSI or SS3.
constexpr FinalKey kFinalKeys[] = {
    {'A', 72}, {'B', 80}, {'C', 77}, {'D', 75}, {'H', 71}, {'F', 79},
    {'P', 59}, {'Q', 60}, {'R', 61}, {'S', 62}, {'Z', 15},
};

struct NumberKey {
  int number;
  int scanCode;
};

// CSI number ~ keys of the VT220 family and its descendants.
constexpr NumberKey kNumberKeys[] = {
    {1, 71},  {2, 82},  {3, 83},  {4, 79},  {5, 73},  {6, 81},  {7, 71},  {8, 79},
    {11, 59}, {12, 60}, {13, 61}, {14, 62}, {15, 63}, {17, 64}, {18, 65}, {19, 66},
    {20, 67}, {21, 68}, {23, 133}, {24, 134},
};

int ScanCodeForFinal(int final) {
  for (const FinalKey& key : kFinalKeys) {
    if (key.final == final) return key.scanCode;
  }
  return kUnknownKeyScanCode;
}

int ScanCodeForNumber(int number) {
  for (const NumberKey& key : kNumberKeys) {
    if (key.number == number) return key.scanCode;
  }
  return kUnknownKeyScanCode;
}

}  // namespace

int KeyDecoder::NextByte(int waitMs) {
  if (!pushedBack_.empty()) {
    int byte = pushedBack_.front();
    pushedBack_.pop_front();
    return byte;
  }
  return source_->ReadByte(waitMs);
}

int KeyDecoder::ReadKey() {
  for (;;) {
    if (!pendingKeys_.empty()) {
      int key = pendingKeys_.front();
      pendingKeys_.pop_front();
      return key;
    }
    int byte = NextByte(-1);
    if (byte == kEndOfInput || byte == kNoByte) return kEsc;
    if (byte == kEsc) return DecodeEscape();
    if (byte == 0) {
      pendingKeys_.push_back(kNulScanCode);
      return 0;
    }
    if (byte == 127 || byte == 8) return 8;
    if (byte == 10 || byte == 13) return 13;
    if (byte < 0x80) return byte;
    bool dropped = false;
    int key = DecodeUtf8(byte, &dropped);
    // A character the code page lacks cannot be typed; wait for the next key.
    if (!dropped) return key;
  }
}

int KeyDecoder::DecodeEscape() {
  int next = NextByte(kSequenceWaitMs);
  if (next == '[' || next == 'O') return DecodeSequence(next);
  // A lone ESC, or ESC before a key of its own: the end of input is met again on the next read.
  if (next >= 0) pushedBack_.push_back(next);
  return kEsc;
}

int KeyDecoder::DecodeSequence(int introducer) {
  int scanCode = kUnknownKeyScanCode;
  if (introducer == 'O') {
    // Some terminals put a modifier number between SS3 and its final.
    int final = NextByte(kSequenceWaitMs);
    for (int count = 0; final >= 0x30 && final <= 0x3F && count < kMaxSequenceBytes; ++count) {
      final = NextByte(kSequenceWaitMs);
    }
    if (final >= 0) scanCode = ScanCodeForFinal(final);
  } else {
    // Parameters and intermediates run up to a final byte from '@' to '~'.
    int firstNumber = -1;
    bool inFirst = true;
    for (int count = 0; count < kMaxSequenceBytes; ++count) {
      int byte = NextByte(kSequenceWaitMs);
      if (byte < 0) break;
      if (byte >= '0' && byte <= '9' && inFirst) {
        firstNumber = (firstNumber < 0 ? 0 : firstNumber * 10) + (byte - '0');
        if (firstNumber > 9999) firstNumber = 9999;
        continue;
      }
      if (byte >= 0x20 && byte <= 0x3F) {
        inFirst = false;
        continue;
      }
      if (byte >= 0x40 && byte <= 0x7E) {
        scanCode = byte == '~' ? ScanCodeForNumber(firstNumber) : ScanCodeForFinal(byte);
      } else {
        // Not part of any sequence: it begins a key of its own.
        pushedBack_.push_back(byte);
      }
      break;
    }
  }
  pendingKeys_.push_back(scanCode);
  return 0;
}

int KeyDecoder::DecodeUtf8(int lead, bool* dropped) {
  const auto length = static_cast<int>(Utf8SequenceLength(static_cast<unsigned char>(lead)));
  std::string utf8(1, static_cast<char>(lead));
  for (int i = 1; i < length; ++i) {
    int byte = NextByte(kSequenceWaitMs);
    if (byte < 0x80 || byte > 0xBF) {
      // Not UTF-8: the bytes are taken for what they are.
      if (byte >= 0) pushedBack_.push_back(byte);
      for (std::size_t k = 1; k < utf8.size(); ++k) {
        pendingKeys_.push_back(static_cast<unsigned char>(utf8[k]));
      }
      return lead;
    }
    utf8 += static_cast<char>(byte);
  }
  if (length == 1) return lead;
  std::string cp850;
  if (!Utf8ToCp850(utf8, &cp850) || cp850.size() != 1) {
    *dropped = true;
    return 0;
  }
  return static_cast<unsigned char>(cp850[0]);
}

}  // namespace larkspur
