#include "pc/stream_display.h"

#include "pc/ascii_run.h"
#include "pc/code_page.h"
#include "pc/fd_output.h"
#include "pc/pause_notice.h"

#include <algorithm>
#include <array>

namespace larkspur {
namespace {

constexpr std::size_t kFlushAt = 16 * 1024;

// The UTF-8 form of every byte: line feed, carriage return, back space and tab
// act as controls, every other control code shows as its glyph.
const std::array<std::string, 256>& StreamForms() {
  static const std::array<std::string, 256> forms = [] {
    std::array<std::string, 256> table;
    for (int byte = 0; byte < 256; ++byte) {
      bool control = byte == '\n' || byte == '\r' || byte == '\b' || byte == '\t';
      table[byte] = control ? std::string(1, static_cast<char>(byte))
                            : Cp850Glyph(static_cast<std::uint8_t>(byte));
    }
    return table;
  }();
  return forms;
}

}  // namespace

std::string StreamText(std::string_view text) {
  const auto& forms = StreamForms();
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) out += forms[c];
  return out;
}

void StreamDisplay::Append(std::uint8_t c) {
  if (c == '\n') {
    line_.push_back('\n');
    FinishLine();
    return;
  }
  // Code page 850 keeps a plain character where it is, and UTF-8 writes it as itself.
  if (IsPlainChar(c)) {
    line_.push_back(static_cast<char>(c));
  } else {
    line_ += StreamForms()[c];
  }
  if (line_.size() >= kFlushAt) FinishLine();
}

void StreamDisplay::AppendText(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = at + AsciiLinesRun(text.substr(at));
    if (end == at) {
      Append(static_cast<std::uint8_t>(text[at++]));
      continue;
    }
    const std::string_view run = text.substr(at, end - at);
    const std::size_t lastLineFeed = run.rfind('\n');
    AppendAscii(run, lastLineFeed == std::string_view::npos ? 0 : lastLineFeed + 1);
    at = end;
  }
}

void StreamDisplay::AppendAscii(std::string_view text, std::size_t lines) {
  // UTF-8 writes printable ASCII as itself. The lines that end in text join the finished ones at
  // once, without a copy into line_, when no long line among them is to be cut.
  if (lines != 0 && line_.size() + lines <= kFlushAt) {
    FinishText(line_, text.substr(0, lines));
    line_.clear();
    text.remove_prefix(lines);
    if (text.empty()) return;
    lines = 0;
  }
  if (lines == 0 && line_.size() + text.size() < kFlushAt) {
    // No line feed and no cut: the open line takes the rest.
    line_.append(text);
    return;
  }
  // A line feed finishes its line, and a long line is cut where Append would finish it.
  while (!text.empty()) {
    const std::size_t lineFeed = lines == 0 ? std::string_view::npos : text.find('\n');
    const std::size_t line = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
    const std::size_t count = std::min(line, kFlushAt - line_.size());
    if (count == line && lineFeed != std::string_view::npos) {
      // The line ends here: it joins the finished ones without a copy into line_.
      FinishText(line_, text.substr(0, count));
      line_.clear();
    } else {
      line_.append(text.data(), count);
      if (line_.back() == '\n' || line_.size() >= kFlushAt) FinishLine();
    }
    text.remove_prefix(count);
  }
}

void StreamDisplay::FinishLine() {
  FinishText(line_, {});
  line_.clear();
}

void StreamDisplay::FinishText(std::string_view text, std::string_view more) {
  std::size_t held = 0;
  {
    std::lock_guard<std::mutex> lock(finishedMutex_);
    if (!text.empty()) finished_ += text;
    if (!more.empty()) finished_ += more;
    held = finished_.size();
  }
  if (held >= kFlushAt) {
    // A full pipe (a pager waiting for its user) can hold the write up for as long as it likes.
    AnnouncePause();
    SendFinishedLines();
  }
}

void StreamDisplay::NoteScreenChar(std::uint8_t c) { Append(c); }

void StreamDisplay::NoteScreenText(std::string_view text) { AppendText(text); }

void StreamDisplay::NoteScreenAscii(std::string_view text, std::size_t lines) {
  AppendAscii(text, lines);
}

void StreamDisplay::PlainWrite(std::string_view text) { AppendText(text); }

void StreamDisplay::SendFinishedLines() {
  std::lock_guard<std::mutex> writing(writeMutex_);
  {
    std::lock_guard<std::mutex> lock(finishedMutex_);
    sending_.swap(finished_);
  }
  if (sending_.empty()) return;
  // Nobody is left to tell of a failed write to standard output; the text is dropped.
  WriteAll(out_, sending_);
  sending_.clear();
}

void StreamDisplay::Flush() {
  FinishLine();
  SendFinishedLines();
}

}  // namespace larkspur
