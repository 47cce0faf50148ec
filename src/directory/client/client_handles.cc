#include "directory/client/client_handles.h"

#include <algorithm>
#include <utility>

namespace larkspur {
namespace {

// A buffer larger than this is a caller's mistake, not a need of the client.
constexpr std::size_t kLargestBuffer = 1u << 20;
// Deleted buffers kept to be made again.
constexpr std::size_t kKeptBuffers = 4;

}  // namespace

Buf_T* ClientHandles::NewBuffer(std::size_t size) {
  if (size == 0 || size > kLargestBuffer) return nullptr;
  // The buffer made is the one the caller names next.
  const auto kept = std::find_if(kept_.begin(), kept_.end(), [size](const auto& buf) {
    return buf->bytes.size() == size;
  });
  if (kept != kept_.end()) {
    // As a new buffer, with the room of its bytes and texts: only the bytes a request or result
    // writes are read, and a text only once a look has filled it.
    ResetBuffer(kept->get());
    live_.push_back(std::move(*kept));
    kept_.erase(kept);
  } else {
    live_.push_back(std::make_unique<Buf_T>());
    live_.back()->bytes.resize(size);
  }
  last_ = live_.back().get();
  return live_.back().get();
}

bool ClientHandles::FindLive(const Buf_T* buf) {
  const auto found = std::find_if(live_.begin(), live_.end(),
                                  [buf](const auto& live) { return live.get() == buf; });
  if (found == live_.end()) return false;
  last_ = buf;
  return true;
}

bool ClientHandles::DeleteBuffer(Buf_T* buf) {
  if (last_ == buf) last_ = nullptr;
  const auto found = std::find_if(live_.begin(), live_.end(),
                                  [buf](const auto& live) { return live.get() == buf; });
  if (found == live_.end()) return false;
  std::unique_ptr<Buf_T> deleted = std::move(*found);
  *found = std::move(live_.back());
  live_.pop_back();
  if (kept_.size() < kKeptBuffers) kept_.push_back(std::move(deleted));
  return true;
}

Filter_Cursor_T* ClientHandles::NewCursor() {
  auto cursor = std::make_unique<Filter_Cursor_T>();
  Filter_Cursor_T* made = cursor.get();
  cursors_.emplace(made, std::move(cursor));
  return made;
}

std::unique_ptr<Filter_Cursor_T> ClientHandles::TakeCursor(Filter_Cursor_T* cursor) {
  const auto found = cursors_.find(cursor);
  if (found == cursors_.end()) return nullptr;
  std::unique_ptr<Filter_Cursor_T> taken = std::move(found->second);
  cursors_.erase(found);
  return taken;
}

}  // namespace larkspur
