/*
 * Feeds the key decoder scripted bytes and checks the PC key codes that it returns, one for each
 * ReadKey. An ordinary key is a single code, while an extended key is 0 and then, on the next
 * call, its scan code. The decoder draws its input from a ByteSource, so the script decides both
 * which bytes arrive and where a wait runs out, without real time passing.
 */
#include "pc/key_decoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace larkspur {
namespace {

constexpr int kPause = kNoByte;  // in a script: the wait for the next byte runs out

// Hands out a script of bytes; kPause stands for a wait that runs out.
class ScriptedBytes : public ByteSource {
 public:
  explicit ScriptedBytes(std::vector<int> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  // Once the script is used up, each call reports the end of input, so a test may ask for more
  // keys than the script holds.
  int ReadByte(int waitMs) override {
    while (!bytes_.empty()) {
      int byte = bytes_.front();
      bytes_.pop_front();
      // Without a limit the wait never runs out; the pause just passes.
      if (byte == kPause && waitMs < 0) continue;
      return byte;
    }
    return kEndOfInput;
  }

 private:
  std::deque<int> bytes_;
};

std::vector<int> Bytes(std::string_view text) {
  // Read as unsigned char, so that 0xC3 becomes 195 and not a negative number, which could be
  // mistaken for one of the special results.
  return std::vector<int>(reinterpret_cast<const unsigned char*>(text.data()),
                          reinterpret_cast<const unsigned char*>(text.data()) + text.size());
}

// Calls ReadKey exactly as often as asked; an extended key takes two of these calls.
std::vector<int> Decode(std::vector<int> bytes, std::size_t keys) {
  ScriptedBytes source(std::move(bytes));
  KeyDecoder decoder(&source);
  std::vector<int> result;
  for (std::size_t i = 0; i < keys; ++i) result.push_back(decoder.ReadKey());
  return result;
}

TEST(KeyDecoder, TranslatesBytesAndSequencesToPcKeys) {
  struct Case {
    const char* name;
    std::vector<int> bytes;
    std::vector<int> keys;  // followed by ESC for the end of input
  };
  // Cursor up is {0, 72}, with or without modifiers: in ESC [ 1;5 A the 5 is read and dropped. A
  // sequence cut off by a pause has already used up its ESC and bracket, so it counts as one
  // unknown key and the late A is a plain letter. A lone ESC, in contrast, is a key of its own.
  const Case kCases[] = {
      {"plain letters", Bytes("aZ1"), {'a', 'Z', '1'}},
      {"line feed and carriage return are Enter", Bytes("\n\r"), {13, 13}},
      {"delete and back space are back space", {127, 8}, {8, 8}},
      {"cursor keys", Bytes("\x1b[A\x1b[B\x1b[C\x1b[D"), {0, 72, 0, 80, 0, 77, 0, 75}},
      {"application cursor keys", Bytes("\x1bOA\x1bOD"), {0, 72, 0, 75}},
      {"home and end both ways", Bytes("\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH"),
       {0, 71, 0, 79, 0, 71, 0, 79, 0, 71}},
      {"insert, delete, page up and down", Bytes("\x1b[2~\x1b[3~\x1b[5~\x1b[6~"),
       {0, 82, 0, 83, 0, 73, 0, 81}},
      {"F1 to F4", Bytes("\x1bOP\x1bOQ\x1bOR\x1bOS"), {0, 59, 0, 60, 0, 61, 0, 62}},
      {"F5 to F12", Bytes("\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"),
       {0, 63, 0, 64, 0, 65, 0, 66, 0, 67, 0, 68, 0, 133, 0, 134}},
      {"modifiers are ignored", Bytes("\x1b[1;5A\x1b[3;2~\x1bO2P"), {0, 72, 0, 83, 0, 59}},
      {"unknown sequence is one key", Bytes("\x1b[99~x\x1b[?1;2cy"),
       {0, kUnknownKeyScanCode, 'x', 0, kUnknownKeyScanCode, 'y'}},
      {"lone ESC then a pause", {27, kPause, 'a'}, {27, 'a'}},
      {"ESC then a letter is two keys", Bytes("\x1bq"), {27, 'q'}},
      {"ESC ESC [ A", Bytes("\x1b\x1b[A"), {27, 0, 72}},
      {"ESC at the end of input", {27}, {27}},
      {"sequence cut by a pause", {27, '[', kPause, 'A'}, {0, kUnknownKeyScanCode, 'A'}},
      {"typed UTF-8 becomes code page 850", Bytes("\xc3\xa9\xc3\x87\xe2\x96\x91"),
       {0x82, 0x80, 0xB0}},
      {"a character the code page lacks is dropped", Bytes("\xe2\x82\xac" "a"), {'a'}},
      {"bytes that are not UTF-8 come as they are", {0xC3, 'a', 0x82}, {0xC3, 'a', 0x82}},
      {"Ctrl-@ (a NUL byte) is the PC's extended key 3", {0, 27, 'a'}, {0, 3, 27, 'a'}},
      {"nothing at all", {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<int> expected = c.keys;
    // The end of input reads as ESC, and does so again on the next call. Expecting two of them
    // also catches extra keys decoded from the script; the empty case expects just 27, 27.
    expected.push_back(27);
    expected.push_back(27);
    EXPECT_EQ(expected, Decode(c.bytes, expected.size()));
  }
}

TEST(KeyDecoder, ScanCodeOfAnExtendedKeyIsWaiting) {
  ScriptedBytes source(Bytes("\x1b[B"));
  KeyDecoder decoder(&source);
  EXPECT_FALSE(decoder.HasPendingKey());
  EXPECT_EQ(0, decoder.ReadKey());
  // The 0 has been handed out and the scan code 80 is held in the decoder, so a key is pending
  // although the source has no bytes left.
  EXPECT_TRUE(decoder.HasPendingKey());
  EXPECT_EQ(80, decoder.ReadKey());
  EXPECT_FALSE(decoder.HasPendingKey());
}

}  // namespace
}  // namespace larkspur
