// The outcome record of --collect and --stage: the log keeps it; a person at
// a shell reads it at once.
#include "driver/outcome.h"

#include <unistd.h>

#include <cstdio>

#include "foundation/log.h"

namespace grix {

void logOutcome(const std::string& record) {
  logLine(record);
  if (isatty(STDERR_FILENO)) std::fprintf(stderr, "%s\n", record.c_str());
}

}  // namespace grix
