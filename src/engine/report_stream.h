#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "pc/disk_interface.h"

namespace larkspur {

/// The report file open for writing. It owns its descriptor and keeps the first failure of a
/// write or of the close, so a report that was not written whole is known as such; after a
/// failure nothing more is written, and the file holds a whole beginning of the report. Every
/// file call goes through the disk it was opened on. Writing, flushing and closing are safe on
/// any thread (the display's flush thread flushes it too); opening and moving are not.
class ReportStream {
 public:
  ReportStream() = default;
  ~ReportStream();
  ReportStream(ReportStream&& other) noexcept;
  ReportStream& operator=(ReportStream&& other) noexcept;

  /// Opens name in the current folder on disk, never through a symbolic link and only as a
  /// regular file: with append at its end, else emptied; a missing file is created new
  /// (exclusively). Returns false when it can not be opened; error() then tells why.
  bool Open(DiskInterface* disk, const char* name, bool append);
  /// Returns true while the file is open.
  bool IsOpen() const { return file_.IsOpen(); }
  /// Adds code page 850 text as UTF-8, every control byte but the line feed as its glyph; it
  /// reaches the file by Flush, by Close, or once enough has gathered.
  void WriteCp850(std::string_view text);
  /// Writes out what has gathered. Returns false once a write has failed.
  bool Flush();
  /// Flushes and closes the file (nothing when none is open). Returns false when a write or
  /// the close failed since the file was opened.
  bool Close();
  /// The errno value of the first failure since the last Open, 0 while there was none.
  int error() const { return error_; }
  /// Returns true once the display has been asked to flush the report; MarkFlushKept says so.
  bool FlushKept() const { return flushKept_; }
  void MarkFlushKept() { flushKept_ = true; }

 private:
  void Fail(int error);
  // Flush and Close, with mutex_ held.
  bool FlushHeld();
  bool CloseHeld();

  FileHandle file_;        // the open file
  std::uint64_t end_ = 0;  // where the next write goes: the end of what the file holds
  std::string pending_;    // text not yet written
  int error_ = 0;          // the first failure, 0 while there was none
  bool flushKept_ = false; // the display flushes it at its key waits and every few ms
  std::mutex mutex_;       // held by each write, flush and close
};

/// Formats into the report file (UTF-8, control bytes but the line feed as glyphs) when the
/// report is on and open; does nothing otherwise.
void ReportPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Adds text to the report when the report is on and open.
void ReportWrite(std::string_view text);

/// Writes MessageBuffer to the report (when on), then shows it in colour.
/// Returns 1 after ESC at the page prompt, else 0.
int MirrorMessage(int colour);

/// As MirrorMessage, for text that is all of MessageBuffer's text (its length known).
int MirrorMessage(std::string_view text, int colour);

/// Formats into MessageBuffer (cut to its size), then does MirrorMessage.
int MirrorPrintf(int colour, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Writes out what the report holds so far; nothing when none is open. Safe on any thread.
void FlushReport();

/// Has the display flush the report at its key waits, at the end and every few tens of
/// milliseconds, so that lines reach the file even while the run is busy.
void KeepReportFlushed();

/// Closes the report stream (nothing when none is open). Returns false when the report was not
/// written whole.
bool CloseReport();

}  // namespace larkspur
