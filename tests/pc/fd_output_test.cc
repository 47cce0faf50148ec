/*
 * Checks that WriteAll delivers a whole buffer through a pipe that refuses writes while it is
 * full, and that it returns false on a bad descriptor.
 */
#include "pc/fd_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace larkspur {
namespace {

TEST(WriteAll, WritesEverythingToANonBlockingPipeThatFills) {
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  std::string received;
  std::thread reader([&] {
    char chunk[4096];
    for (;;) {
      ssize_t got = read(ends[0], chunk, sizeof chunk);
      if (got <= 0) break;
      received.append(chunk, static_cast<std::size_t>(got));
    }
  });
  std::string data;
  // Comes to 588890 bytes, far more than a pipe usually holds, and the running numbers make a lost
  // or repeated piece visible.
  for (int i = 0; i < 100000; ++i) data += std::to_string(i) + ",";
  EXPECT_TRUE(WriteAll(ends[1], data));
  // Gives the reader its end of file; without it join would wait forever.
  close(ends[1]);
  reader.join();
  close(ends[0]);
  EXPECT_EQ(data, received);
}

TEST(WriteAll, ReportsAWriteError) { EXPECT_FALSE(WriteAll(-1, "lost")); }

}  // namespace
}  // namespace larkspur
