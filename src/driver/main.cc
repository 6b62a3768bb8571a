// The entry point.  SIGPIPE is ignored for the whole process so that writing
// to a child that has gone fails with an error instead of killing us.  The
// run's dialogs are chosen here, once, so that an exception escaping the
// driver is shown through the same windows (runGuarded; status 2).  A window
// program that fails is logged as it hands over to the next.
#include <csignal>
#include <memory>

#include "driver/run.h"
#include "foundation/log.h"
#include "ui/report.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<grix::Dialogs> dialogs = grix::chooseDialogs(grix::logLine);
  return grix::runGuarded(*dialogs, [&] { return grix::run(argc, argv, *dialogs); });
}
