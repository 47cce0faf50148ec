#include "engine/run_settings.h"

#include "console/pager.h"

namespace larkspur {

RunSettings runSettings;

int ShowText(std::string_view text, int colour) {
  return PageOut(text, colour, runSettings.lineCount, runSettings.pagingOn, runSettings.debug);
}

}  // namespace larkspur
