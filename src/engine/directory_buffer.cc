/*
 * Keeps at most one NWDS buffer, freeing the old one before allocating another.
 */
#include "engine/directory_buffer.h"

namespace larkspur {

DirectoryBuffer::~DirectoryBuffer() { Release(); }

NWDSCCODE DirectoryBuffer::Allocate() {
  Release();
  Buf_T* made = nullptr;
  const NWDSCCODE ccode = NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &made);
  if (ccode == 0) buf_ = made;
  return ccode;
}

NWDSCCODE DirectoryBuffer::Release() {
  if (buf_ == nullptr) return 0;
  Buf_T* held = buf_;
  // Cleared before the free, so a failed free is not repeated by the destructor.
  buf_ = nullptr;
  return NWDSFreeBuf(held);
}

}  // namespace larkspur
