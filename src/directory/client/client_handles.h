#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "directory/client/ds_buffer.h"
#include "directory/client/filter_cursor.h"

namespace larkspur {

/// The buffers and filter cursors the client handed out, which it owns until the caller frees
/// them; a pointer the client did not hand out, or one freed, is refused.
class ClientHandles {
 public:
  /// Makes a buffer of size bytes. Returns null when size is 0 or too large.
  Buf_T* NewBuffer(std::size_t size);
  /// Returns true when buf was made by NewBuffer and not yet deleted. The calls on one result
  /// name one buffer again and again, so the one found last is at hand.
  bool IsLive(const Buf_T* buf) { return buf != nullptr && (buf == last_ || FindLive(buf)); }
  /// Deletes a live buffer: it is refused from then on. Its room may serve a buffer made later.
  /// Returns false, doing nothing, when buf is not live.
  bool DeleteBuffer(Buf_T* buf);

  /// Makes an empty filter cursor.
  Filter_Cursor_T* NewCursor();
  /// Returns true when cursor was made by NewCursor and not yet taken.
  bool IsLive(const Filter_Cursor_T* cursor) const { return cursors_.count(cursor) != 0; }
  /// Hands a live cursor over to the caller (null when it is not live): it is refused from then on.
  std::unique_ptr<Filter_Cursor_T> TakeCursor(Filter_Cursor_T* cursor);

 private:
  bool FindLive(const Buf_T* buf);

  // A caller holds a handful of buffers at a time, so a list is quicker to search than a table.
  std::vector<std::unique_ptr<Buf_T>> live_;
  // The engine makes and deletes a few buffers for every object: a few deleted ones are kept
  // to be made again.
  std::vector<std::unique_ptr<Buf_T>> kept_;
  const Buf_T* last_ = nullptr;  // the live buffer found or made last; null when none is kept
  std::unordered_map<const Filter_Cursor_T*, std::unique_ptr<Filter_Cursor_T>> cursors_;
};

/// The handles of the one client of the process, which outlive a loaded client (a caller may
/// make a buffer before NWCallsInit and free it after the client has ended).
ClientHandles& TheClientHandles();

/// TheClientHandles().NewBuffer(size).
inline Buf_T* NewBuffer(std::size_t size) { return TheClientHandles().NewBuffer(size); }
/// TheClientHandles().IsLive(buf).
inline bool IsLiveBuffer(const Buf_T* buf) { return TheClientHandles().IsLive(buf); }
/// TheClientHandles().DeleteBuffer(buf).
inline bool DeleteBuffer(Buf_T* buf) { return TheClientHandles().DeleteBuffer(buf); }

}  // namespace larkspur
