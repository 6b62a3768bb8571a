// Placeholder: replaced by the default mode's discovery.
#include "driver/modes.h"
#include "foundation/log.h"
#include "ui/report.h"

namespace grix {
int defaultMode() {
  logLine("started");
  finish("not built yet", kError);
  return 1;
}
}  // namespace grix
