/*
 * Checks how a file handle reports failures and gives up its descriptor, and how the system disk
 * stores bytes in memory. The handle tests work on real files in a scratch directory, with a disk
 * that can make one chosen call fail. They keep the descriptor's number to ask the system
 * afterwards whether it is still open.
 */
#include "pc/disk_interface.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/faulty_disk.h"
#include "support/run_larkspur.h"

namespace larkspur {
namespace {

using testing::FaultyDisk;
using testing::ScratchDir;

TEST(FileHandle, WritesReportEveryFailureAndTheDescriptorIsClosedOnce) {
  struct Case {
    const char* what;
    int at;  // the counted call that goes wrong: 1 create, 2 write, 3 close
    FaultyDisk::Fault fault;
    bool written;
    bool closed;
    const char* text;  // what the file holds afterwards
  };
  // In the short write five of the ten bytes arrive and the attempt at the rest fails, so WriteAll
  // reports false while "01234" stays in the file. A failed close leaves the written text whole.
  const Case kCases[] = {
      {"all well", 0, FaultyDisk::Fault::None, true, true, "0123456789"},
      {"failed write", 2, FaultyDisk::Fault::Fail, false, true, ""},
      {"short write, then a full disk", 2, FaultyDisk::Fault::Short, false, true, "01234"},
      {"failed close", 3, FaultyDisk::Fault::Fail, true, false, "0123456789"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    FaultyDisk disk;
    // Armed before Open, because the create already counts as call 1.
    disk.Arm(c.at, c.fault);
    FileHandle file;
    ASSERT_TRUE(file.Open(&disk, dir.File("f"), O_RDWR | O_CREAT | O_EXCL, 0600));
    // Saved now for the fcntl check, which must follow Close directly: a file opened in between
    // could be given the same number.
    const int fd = file.Fd();
    EXPECT_EQ(c.written, file.WriteAll("0123456789", 0));
    EXPECT_EQ(c.closed, file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(-1, fcntl(fd, F_GETFD)) << "the descriptor is closed even when close fails";
    EXPECT_TRUE(file.Close()) << "closing again does nothing";
    EXPECT_EQ(c.text, dir.Read("f"));
  }
}

TEST(FileHandle, DroppingOrMovingAHandleClosesItsDescriptorOnce) {
  ScratchDir dir;
  dir.Write("f", "abc");
  int fd = -1;
  {
    FileHandle first;
    ASSERT_TRUE(first.Open(&SystemDisk(), dir.File("f"), O_RDONLY));
    fd = first.Fd();
    // The move must empty the first handle, or both destructors would close the same descriptor at
    // the end of the block.
    FileHandle second = std::move(first);
    EXPECT_FALSE(first.IsOpen());
    char text[3];
    ASSERT_TRUE(second.ReadAll(text, 3, 0));
    EXPECT_EQ("abc", std::string(text, 3));
    // From offset 1 only two of the three bytes asked for exist, so the read fails instead of
    // returning a part.
    EXPECT_FALSE(second.ReadAll(text, 3, 1)) << "the file ends early";
  }
  EXPECT_EQ(-1, fcntl(fd, F_GETFD));
}

TEST(SystemDisk, StoreWritesEveryByteAtAnyPlaceAndLengthAndNothingAround) {
  // Stores go a byte or a word at a time by where they fall; every start and length around a
  // word's edges is tried.
  std::string data;
  // The bytes run from '!' (33) to 96 and are never zero, so a zero in the room means an untouched
  // byte.
  for (int i = 0; i < 64; ++i) data.push_back(static_cast<char>('!' + i));
  // Aligned to 8, so "at" alone decides where a store falls within a word. The farthest store ends
  // at 15 + 64 = 79, leaving 17 bytes to show an overrun.
  alignas(8) char room[96];
  for (std::size_t at = 0; at < 16; ++at) {
    for (std::size_t size = 0; size <= 64; ++size) {
      SCOPED_TRACE(::testing::Message() << "at " << at << ", " << size << " bytes");
      std::memset(room, '\0', sizeof room);
      SystemDisk().Store(room + at, std::string_view(data).substr(0, size));
      EXPECT_EQ(std::string(at, '\0'), std::string(room, at));
      EXPECT_EQ(data.substr(0, size), std::string(room + at, size));
      EXPECT_EQ(std::string(sizeof room - at - size, '\0'),
                std::string(room + at + size, sizeof room - at - size));
    }
  }
}

}  // namespace
}  // namespace larkspur
