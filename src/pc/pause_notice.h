#pragma once

namespace larkspur {

/// Something to be told each time the program may stop for a while: before it waits for a key,
/// and before it hands output to a pipe or file that may hold it up. It is not told who.
class PauseListener {
 public:
  /// Called just before the program may stop for a while.
  virtual void BeforePause() = 0;

 protected:
  ~PauseListener() = default;
};

/// Tells listener of every pause from now on, until it is removed.
void AddPauseListener(PauseListener* listener);
/// Stops telling listener; safe when it was never added.
void RemovePauseListener(PauseListener* listener);

/// Tells every listener that the program may stop for a while.
void AnnouncePause();

}  // namespace larkspur
