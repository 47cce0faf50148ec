#include "engine/modify_window.h"

#include <algorithm>
#include <cassert>

#include "console/pager.h"
#include "directory/nwds.h"
#include "engine/engine_output.h"
#include "engine/modify_call.h"
#include "engine/run_settings.h"

namespace larkspur {

// Makes sure the place after the last entry is free. Full, the entries are put in order from the
// start and one more is made at the end.
void ModifyWindow::MakeRoom() {
  if (count_ < ring_.size()) return;
  std::rotate(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(head_), ring_.end());
  head_ = 0;
  ring_.emplace_back();
}

ModifyWindow::Entry& ModifyWindow::PushBack(NWDSCCODE ccode) {
  MakeRoom();
  Entry& entry = At(count_++);
  entry.sent = false;
  entry.answered = false;
  entry.object = object_;
  entry.ccode = ccode;
  entry.rowsFrom = -1;
  entry.lines.Clear();
  return entry;
}

std::size_t ModifyWindow::Bound() const { return runSettings.debug != 0 ? 1 : bound_; }

void ModifyWindow::PopFront() {
  head_ = (head_ + 1) % ring_.size();
  --count_;
}

Flow ModifyWindow::StartObject(ModifyCall& call) {
  ++object_;
  const std::size_t bound = Bound();
  while (count_ != 0 && At(0).object + bound <= object_) {
    if (ShowFront(call) == Flow::Exit) return Flow::Exit;
  }
  return Flow::Next;
}

// The rows of an entry's lines from column on; for a modification not yet shown, the most rows
// any of its outcomes could take. Kept while the entry starts at the same column.
int ModifyWindow::RowsOf(Entry& entry, int& column, const ShownRoom& room) {
  if (entry.rowsFrom != column) {
    entry.rowsFrom = column;
    if (!entry.sent) {
      entry.endColumn = column;
      entry.rows = LinesRows(entry.lines, entry.endColumn, room);
    } else {
      entry.rows = -1;
      for (const NWDSCCODE ccode : entry.change.forms) {
        measured_.Clear();
        entry.change.describe(entry.change, ccode, measured_, nullptr);
        int end = column;
        const int rows = LinesRows(measured_, end, room);
        if (rows > entry.rows) {
          entry.rows = rows;
          entry.endColumn = end;
        }
      }
    }
  }
  column = entry.endColumn;
  return entry.rows;
}

// Whether every line held can be shown without a page prompt coming among them or after them.
bool ModifyWindow::FitsBeforePrompt() {
  const PageSpot spot = PageSpotNow();
  int rows = runSettings.lineCount;
  int column = spot.column;
  for (std::size_t at = 0; at < count_; ++at) {
    rows += RowsOf(At(at), column, spot.room);
    if (rows >= spot.pageRows) return false;
  }
  return true;
}

// Takes the modification's answer (the answers come in the order sent) and shows its lines as
// they are made. Returns true after ESC at one of them.
bool ModifyWindow::ShowAnswer(ModifyCall& call, Entry& entry) {
  if (!entry.answered) {
    entry.ccode = NWDSWaitModifyObject(runSettings.context, entry.request);
    entry.answered = true;
  }
  if (!entry.change.isOutcome(entry.ccode)) call.changeFailed = 1;
  entry.lines.ShowAsAdded();
  entry.change.describe(entry.change, entry.ccode, entry.lines, &call);
  return entry.lines.Stopped();
}

Flow ModifyWindow::ShowFront(ModifyCall& call) {
  Entry& entry = At(0);
  const bool stop = entry.sent ? ShowAnswer(call, entry) : ShowLines(entry.lines);
  const NWDSCCODE ccode = entry.ccode;
  PopFront();
  if (!stop) return Flow::Next;
  // The walk stops here, with the status this line came with, as it did when it was shown at
  // once; what was sent after it is still answered, so the run fails if the directory did.
  call.ccode = ccode;
  Abandon(call);
  return Flow::Exit;
}

void ModifyWindow::Abandon(ModifyCall& call) {
  for (; count_ != 0; PopFront()) {
    Entry& entry = At(0);
    if (!entry.sent) continue;
    if (!entry.answered) entry.ccode = NWDSWaitModifyObject(runSettings.context, entry.request);
    if (!entry.change.isOutcome(entry.ccode)) call.changeFailed = 1;
  }
}

SentChange& ModifyWindow::Next() {
  MakeRoom();
  nextSlot_ = (head_ + count_) % ring_.size();
  return ring_[nextSlot_].change;
}

bool ModifyWindow::Show(ModifyCall& call, int colour, bool stored, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  if (count_ == 0) {
    const int answer = ShowMessage(colour, format, args);
    va_end(args);
    if (!stored) return false;
    runSettings.interrupted = static_cast<std::int16_t>(answer);
    return answer != 0;
  }
  Entry* back = &At(count_ - 1);
  if (back->sent || back->object != object_ || back->ccode != call.ccode) {
    back = &PushBack(call.ccode);
  }
  back->lines.AddList(colour, stored, format, args);
  back->rowsFrom = -1;
  va_end(args);
  return false;
}

std::size_t ModifyWindowBound(NWDSContextHandle context) {
  std::uint32_t ahead = 1;
  if (NWDSGetContext(context, DCK_MODIFIES_AHEAD, &ahead) != 0) return 1;
  if (ahead == 0 || ahead > kModifyWindowBound) return kModifyWindowBound;
  return ahead;
}

// One change at a time: it is made and its lines shown before the walk goes on.
Flow ModifyWindow::ModifyNow(ModifyCall& call) {
  SentChange& change = ring_[nextSlot_].change;
  const NWDSCCODE ccode =
      NWDSModifyObject(runSettings.context, call.oName, nullptr, 0, call.ChangeBuf.get());
  if (!change.isOutcome(ccode)) call.changeFailed = 1;
  measured_.ShowAsAdded();
  change.describe(change, ccode, measured_, &call);
  if (!measured_.Stopped()) return Flow::Next;
  call.ccode = ccode;
  return Flow::Exit;
}

Flow ModifyWindow::Send(ModifyCall& call) {
  const std::size_t bound = Bound();
  if (bound == 1 && count_ == 0) return ModifyNow(call);
  // A page prompt among the lines held would come before this change: ESC there must find it
  // not made, so they are all shown first.
  if (count_ != 0 && runSettings.pagingOn != 0 && !FitsBeforePrompt()) {
    if (Drain(call) == Flow::Exit) return Flow::Exit;
  }
  // The change was filled in where it is held: showing entries from the front leaves that place
  // where it is, the first free one after them.
  assert((head_ + count_) % ring_.size() == nextSlot_ && "a change sent without Next()");
  Entry& entry = PushBack(0);
  entry.sent = true;
  entry.change.Keep();
  entry.ccode = NWDSSendModifyObject(runSettings.context, call.oName, call.ChangeBuf.get(),
                                     &entry.request);
  // A send that could name no modification gives its answer at once.
  entry.answered = entry.ccode != 0;
  if (bound == 1) return Drain(call);
  return Flow::Next;
}

Flow ModifyWindow::Drain(ModifyCall& call) {
  while (count_ != 0) {
    if (ShowFront(call) == Flow::Exit) return Flow::Exit;
  }
  return Flow::Next;
}

}  // namespace larkspur
