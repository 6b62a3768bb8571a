// Placeholder: replaced by the stage mode.
#include "driver/modes.h"
#include "foundation/log.h"

namespace grix {
int stageMode(const std::string&) {
  logLine("STAGE FAILED: not built yet");
  return 1;
}
}  // namespace grix
