// The entry point.  SIGPIPE is ignored for the whole process so that writing
// to a child that has gone fails with an error instead of killing us; an
// exception escaping the driver is reported by runGuarded and gives status 2.
#include <csignal>

#include "driver/modes.h"
#include "ui/report.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  return grix::runGuarded([&] { return grix::run(argc, argv); });
}
