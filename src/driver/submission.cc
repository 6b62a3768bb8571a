// Placeholder: replaced by the submission flow.
#include "driver/modes.h"
#include "ui/report.h"

namespace grix {
int submitArchive(std::ostringstream& report) {
  finish(report.str(), kInfo);
  return 0;
}
}  // namespace grix
