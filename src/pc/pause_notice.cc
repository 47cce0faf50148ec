#include "pc/pause_notice.h"

#include <algorithm>
#include <vector>

namespace larkspur {
namespace {

// Never destroyed: a store that ends with the process's static objects still takes itself off.
std::vector<PauseListener*>& Listeners() {
  static auto* listeners = new std::vector<PauseListener*>();
  return *listeners;
}

}  // namespace

void AddPauseListener(PauseListener* listener) { Listeners().push_back(listener); }

void RemovePauseListener(PauseListener* listener) {
  std::vector<PauseListener*>& listeners = Listeners();
  listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void AnnouncePause() {
  // A copy, so that a listener may remove itself (or others) while it is told.
  const std::vector<PauseListener*> listeners = Listeners();
  for (PauseListener* listener : listeners) listener->BeforePause();
}

}  // namespace larkspur
