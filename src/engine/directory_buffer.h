#pragma once

#include "directory/nwds.h"

namespace larkspur {

/// A 4096-byte directory buffer held by the engine; released when the holder goes away.
class DirectoryBuffer {
 public:
  DirectoryBuffer() = default;
  ~DirectoryBuffer();
  DirectoryBuffer(const DirectoryBuffer&) = delete;
  DirectoryBuffer& operator=(const DirectoryBuffer&) = delete;

  /// Releases the buffer held, if any, and makes a new one. Returns NWDSAllocBuf's code.
  NWDSCCODE Allocate();
  /// Releases the buffer held; returns NWDSFreeBuf's code, 0 when none was held.
  NWDSCCODE Release();
  /// Returns true while a buffer is held.
  bool IsHeld() const { return buf_ != nullptr; }
  /// Returns the buffer held, or null.
  Buf_T* get() const { return buf_; }

 private:
  Buf_T* buf_ = nullptr;
};

}  // namespace larkspur
