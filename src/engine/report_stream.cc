#include "engine/report_stream.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

#include "engine/message_format.h"
#include "engine/run_settings.h"
#include "pc/ascii_run.h"
#include "pc/code_page.h"
#include "pc/display.h"

namespace larkspur {

namespace {

// Text gathered up to this size goes out in one write.
constexpr std::size_t kWriteSize = 8192;

// Opens a report that is there, or creates a new one; a name that appears or goes between the
// two opens (another run) is tried again. Returns false, errno set, when neither works.
bool OpenReportFile(DiskInterface* disk, const char* name, bool append, FileHandle* file,
                    bool* created) {
  // Without following a link, since others may write the folder; non-blocking, so that a FIFO
  // planted under the name can not hold the run up before it is refused.
  const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | (append ? O_APPEND : 0);
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (file->Open(disk, name, flags) || errno != ENOENT) {
      *created = false;
      return file->IsOpen();
    }
    if (file->Open(disk, name, flags | O_CREAT | O_EXCL, 0666) || errno != EEXIST) {
      *created = true;
      return file->IsOpen();
    }
  }
  return false;
}

// The report is read on a terminal, so a control byte that came with a name (from the command
// line or the tree) is written as its glyph. Code page 850 keeps printable ASCII where it is,
// and UTF-8 writes it as itself; the line feed keeps acting as the line end.
void AppendReportText(std::string_view text, std::string* utf8) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = at + AsciiLinesRun(text.substr(at));
    utf8->append(text.data() + at, end - at);
    if (end == text.size()) return;
    *utf8 += Cp850Glyph(static_cast<std::uint8_t>(text[end]));
    at = end + 1;
  }
}

bool ReportWanted() { return runSettings.reportOn != 0 && runSettings.reportFile.IsOpen(); }

}  // namespace

void ReportWrite(std::string_view text) {
  if (!ReportWanted()) return;
  runSettings.reportFile.WriteCp850(text);
}

ReportStream::~ReportStream() { Close(); }

ReportStream::ReportStream(ReportStream&& other) noexcept
    : file_(std::move(other.file_)),
      end_(std::exchange(other.end_, 0)),
      pending_(std::move(other.pending_)),
      error_(std::exchange(other.error_, 0)),
      flushKept_(other.flushKept_) {}

ReportStream& ReportStream::operator=(ReportStream&& other) noexcept {
  if (&other == this) return *this;
  Close();
  file_ = std::move(other.file_);
  end_ = std::exchange(other.end_, 0);
  pending_ = std::move(other.pending_);
  error_ = std::exchange(other.error_, 0);
  flushKept_ = flushKept_ || other.flushKept_;
  return *this;
}

bool ReportStream::Open(DiskInterface* disk, const char* name, bool append) {
  Close();
  std::lock_guard<std::mutex> lock(mutex_);
  error_ = 0;
  bool created = false;
  FileHandle file;
  if (!OpenReportFile(disk, name, append, &file, &created)) {
    error_ = errno;
    return false;
  }
  struct stat st;
  int failure = 0;
  if (!file.Stat(&st)) {
    failure = errno;
  } else if (!S_ISREG(st.st_mode)) {
    // A device or FIFO under the report's name would take the report somewhere else.
    failure = EINVAL;
  } else if (!append && !created && disk->Truncate(file.Fd(), 0) != 0) {
    failure = errno;
  }
  if (failure != 0) {
    error_ = failure;
    return false;
  }
  file_ = std::move(file);
  // An appended report goes on at the file's end; O_APPEND keeps it there even when another
  // run appends to the same file meanwhile.
  end_ = append ? static_cast<std::uint64_t>(st.st_size) : 0;
  return true;
}

void ReportStream::Fail(int error) {
  if (error_ == 0) error_ = error;
  pending_.clear();
}

void ReportStream::WriteCp850(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!file_.IsOpen() || error_ != 0) return;
  AppendReportText(text, &pending_);
  if (pending_.size() >= kWriteSize) FlushHeld();
}

bool ReportStream::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  return FlushHeld();
}

bool ReportStream::FlushHeld() {
  if (!file_.IsOpen() || error_ != 0) return error_ == 0;
  if (pending_.empty()) return true;
  if (!file_.WriteAll(pending_, end_)) {
    Fail(errno);
    return false;
  }
  end_ += pending_.size();
  pending_.clear();
  return true;
}

bool ReportStream::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  return CloseHeld();
}

bool ReportStream::CloseHeld() {
  if (!file_.IsOpen()) return error_ == 0;
  FlushHeld();
  // The descriptor is gone after close whatever it returns, so it is never closed twice.
  if (!file_.Close() && errno != EINTR) Fail(errno);
  return error_ == 0;
}

void ReportPrintf(const char* format, ...) {
  if (!ReportWanted()) return;
  std::va_list args;
  va_start(args, format);
  std::va_list measure;
  va_copy(measure, args);
  const int length = FormatMessage(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    va_end(args);
    return;
  }
  // Sized to the whole text, so nothing is cut and nothing is written past the end.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  FormatMessage(text.data(), text.size(), format, args);
  va_end(args);
  text.resize(static_cast<std::size_t>(length));
  ReportWrite(text);
}

int MirrorMessage(int colour) { return MirrorMessage(runSettings.MessageBuffer, colour); }

int MirrorMessage(std::string_view text, int colour) {
  ReportWrite(text);
  return ShowText(text, colour);
}

int MirrorPrintf(int colour, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  FormatMessage(runSettings.MessageBuffer, sizeof runSettings.MessageBuffer, format, args);
  va_end(args);
  return MirrorMessage(colour);
}

void FlushReport() { runSettings.reportFile.Flush(); }

void KeepReportFlushed() {
  if (runSettings.reportFile.FlushKept()) return;
  AddOutputFlush(FlushReport);
  runSettings.reportFile.MarkFlushKept();
}

bool CloseReport() { return runSettings.reportFile.Close(); }

}  // namespace larkspur
