#include "pc/fd_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace larkspur {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // A descriptor left non-blocking by someone else: wait until it takes more.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd entry{fd, POLLOUT, 0};
        poll(&entry, 1, -1);
        continue;
      }
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace larkspur
