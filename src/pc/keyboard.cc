#include "pc/keyboard.h"

#include "pc/display.h"
#include "pc/key_decoder.h"
#include "pc/pause_notice.h"
#include "pc/stop_signals.h"
#include "pc/terminal_mode.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace larkspur {
namespace {

// How long KeyWaiting lets a caller's wait loop sleep before it answers no.
constexpr int kKeyWaitingPollMs = 10;
constexpr int kEsc = 27;

// The signals that end a key wait at once: the stop signals, and a resize or Ctrl-Z, after
// which the screen is drawn again.
const sigset_t& WaitSignals() {
  static const sigset_t signals = [] {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : {SIGHUP, SIGINT, SIGTERM, SIGWINCH, SIGTSTP}) {
      sigaddset(&set, signalNumber);
    }
    return set;
  }();
  return signals;
}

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
  // Returns false when nothing came within waitMs (negative: no limit) or a stop signal came.
  static bool WaitReadable(int waitMs) {
    pollfd entry{STDIN_FILENO, POLLIN, 0};
    timespec limit{waitMs / 1000, (waitMs % 1000) * 1000000L};
    for (;;) {
      // The signals are held off between the look at the stop and the wait, and let in by the
      // wait itself, so one that comes in between still ends the wait.
      sigset_t before;
      pthread_sigmask(SIG_BLOCK, &WaitSignals(), &before);
      if (StopSignal() != 0) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return false;
      }
      int rc = ppoll(&entry, 1, waitMs < 0 ? nullptr : &limit, &before);
      int waitErrno = errno;
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      if (rc < 0 && waitErrno == EINTR) {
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
  // After a stop signal a key is always there: ESC.
  if (StopSignal() != 0) return true;
  if (keySource != nullptr) return keySource->KeyWaiting();
  return RealKeys().HasPendingKey() || InputBytes().Ready(kKeyWaitingPollMs);
}

int ReadKey() {
  RefreshDisplay();
  AnnouncePause();
  if (StopSignal() != 0) return kEsc;
  if (keySource != nullptr) return keySource->ReadKey();
  const int key = RealKeys().ReadKey();
  // A stop signal ended the wait, or came while a key sequence was read.
  return StopSignal() != 0 ? kEsc : key;
}

}  // namespace larkspur
