// Placeholder: replaced by the settings mode.
#include "driver/modes.h"
#include "foundation/log.h"

namespace grix {
int settingsMode() {
  logLine("SETTINGS cancelled");
  return 1;
}
}  // namespace grix
