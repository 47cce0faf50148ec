#include "pc/keyboard.h"

#include "pc/display.h"
#include "pc/key_decoder.h"
#include "pc/pause_notice.h"
#include "pc/terminal_mode.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace larkspur {
namespace {

// How long KeyWaiting lets a caller's wait loop sleep before it answers no.
constexpr int kKeyWaitingPollMs = 10;

// The bytes of standard input, read ahead in chunks.
class StandardInputBytes : public ByteSource {
 public:
  int ReadByte(int waitMs) override {
    if (next_ < filled_) return buffer_[next_++];
    if (ended_) return kEndOfInput;
    if (!WaitReadable(waitMs)) return kNoByte;
    for (;;) {
      ssize_t got = read(STDIN_FILENO, buffer_.data(), buffer_.size());
      if (got < 0 && errno == EINTR) continue;
      // Standard input left non-blocking by someone else has nothing yet; it has not ended.
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!WaitReadable(waitMs)) return kNoByte;
        continue;
      }
      if (got <= 0) {
        ended_ = true;
        return kEndOfInput;
      }
      filled_ = static_cast<std::size_t>(got);
      next_ = 0;
      return buffer_[next_++];
    }
  }

  /// Returns true when a byte or the end of input can be read at once.
  bool Ready(int waitMs) { return next_ < filled_ || ended_ || WaitReadable(waitMs); }

 private:
  static bool WaitReadable(int waitMs) {
    pollfd entry{STDIN_FILENO, POLLIN, 0};
    for (;;) {
      int rc = poll(&entry, 1, waitMs);
      if (rc < 0 && errno == EINTR) {
        // Back from a stop or resized while waiting: show the screen again at once.
        if (IsRepaintRequested()) RefreshDisplay();
        continue;
      }
      // An error or a hang-up reads as the end of input, which never blocks.
      return rc != 0;
    }
  }

  std::array<unsigned char, 256> buffer_{};
  std::size_t filled_ = 0;
  std::size_t next_ = 0;
  bool ended_ = false;
};

StandardInputBytes& InputBytes() {
  static StandardInputBytes bytes;
  return bytes;
}

KeyDecoder& RealKeys() {
  static KeyDecoder decoder(&InputBytes());
  return decoder;
}

KeySource* keySource = nullptr;

}  // namespace

void UseKeySource(KeySource* source) { keySource = source; }

bool KeyWaiting() {
  RefreshDisplay();
  if (keySource != nullptr) return keySource->KeyWaiting();
  return RealKeys().HasPendingKey() || InputBytes().Ready(kKeyWaitingPollMs);
}

int ReadKey() {
  RefreshDisplay();
  AnnouncePause();
  if (keySource != nullptr) return keySource->ReadKey();
  return RealKeys().ReadKey();
}

}  // namespace larkspur
