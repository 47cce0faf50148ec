#include "engine/run_settings.h"

namespace larkspur {

RunSettings runSettings;

}  // namespace larkspur
