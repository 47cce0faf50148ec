#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "directory/nwds.h"
#include "engine/flow.h"
#include "engine/outcome_lines.h"
#include "engine/sent_change.h"

namespace larkspur {

struct ModifyCall;

/// The most objects whose modifications may be on their way to the directory at once.
inline constexpr std::size_t kModifyWindowBound = 32;

/// The bound for a walk in context: kModifyWindowBound, or less where the directory takes fewer
/// modifications ahead (1 where it applies each at once).
std::size_t ModifyWindowBound(NWDSContextHandle context);

/// The walk's modifications on their way to the directory, and the objects' lines that wait for
/// their answers. Lines come out exactly in the order the walk makes them, each object's only
/// once the directory answered all its modifications; a line is held while anything before it
/// waits, and shown at once otherwise. A modification is sent only where no page prompt can
/// come before it among the lines held (paging on), so ESC at a prompt leaves every later
/// object untouched as it always did. Lines are held for the bound's number of objects at most,
/// the current one included (so at most that many have modifications in flight); under -d for
/// one, so the diagnostics keep their order.
class ModifyWindow {
 public:
  /// The next object's lines and modifications follow. The lines of objects further back than
  /// the bound are shown first; Flow::Exit after ESC at one of them.
  Flow StartObject(ModifyCall& call);

  /// A line (or piece) of the current object in colour; stored as ShowStored stores its answer,
  /// else as ShowPiece. Returns true after ESC at a prompt it brought, which it can only do
  /// when nothing was held before it and it is shown at once.
  bool Show(ModifyCall& call, int colour, bool stored, const char* format, ...)
      __attribute__((format(printf, 5, 6)));

  /// The change that Send sends next, for the caller to fill in and send at once, in the place
  /// it will be held in (its texts are copied only if its lines must wait).
  SentChange& Next();

  /// Sends the changes of call.ChangeBuf to call.oName, reported later as Next() says; the
  /// buffer may then be reused. Lines held are shown first where the rules above ask for it.
  /// Flow::Exit after ESC at one of them: nothing was sent then.
  Flow Send(ModifyCall& call);

  /// Waits for every answer and shows every line held, in order. For whatever the walk shows
  /// or prints next outside the objects' lines (a failure, the walk's end). Flow::Exit after ESC
  /// at one of them: interrupted is set, ccode is the status that line came with, and the
  /// lines after it are not shown (their answers are still waited for).
  Flow Drain(ModifyCall& call);

  /// The most objects in flight (at least 1); kModifyWindowBound until set. Under -d it is 1.
  void SetBound(std::size_t bound) { bound_ = bound == 0 ? 1 : bound; }

 private:
  struct Entry {
    bool sent = false;          // a modification; else lines ready to show
    bool answered = false;      // the modification's answer is in ccode
    std::uint32_t object = 0;   // the object it belongs to
    std::int32_t request = 0;   // the modification's handle
    NWDSCCODE ccode = 0;        // the answer, or the walk's status where the lines were made
    int rowsFrom = -1;          // the column the rows below were counted from, -1 for none
    int rows = 0;               // the most rows its lines take
    int endColumn = 0;          // the column after them
    SentChange change;
    OutcomeLines lines;
  };

  Entry& At(std::size_t index) { return ring_[(head_ + index) % ring_.size()]; }
  void MakeRoom();
  Entry& PushBack(NWDSCCODE ccode);
  std::size_t Bound() const;
  Flow ModifyNow(ModifyCall& call);
  void PopFront();
  int RowsOf(Entry& entry, int& column, const ShownRoom& room);
  bool FitsBeforePrompt();
  bool ShowAnswer(ModifyCall& call, Entry& entry);
  Flow ShowFront(ModifyCall& call);
  void Abandon(ModifyCall& call);

  std::vector<Entry> ring_;   // the entries held, from head_ on, count_ of them
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::uint32_t object_ = 0;
  std::size_t bound_ = kModifyWindowBound;
  std::size_t nextSlot_ = 0;   // where Next() put the change to send
  OutcomeLines measured_;     // room to measure an outcome's lines in
};

}  // namespace larkspur
