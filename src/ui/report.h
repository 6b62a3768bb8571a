// Result reporting: the one place where a mode's outcome reaches the user.
#pragma once
#include <functional>
#include <string>

#include "ui/dialogs.h"

namespace grix {

// Result kinds for finish.
inline constexpr int kError = 1;
inline constexpr int kWarning = 2;
inline constexpr int kInfo = 3;

// Where a run's outcome goes: the run's dialogs, and whether information is
// shown too (--verbose).
struct Reporter {
  Dialogs& dialogs;
  bool verbose = false;
};

// Logs "RESULT:\n" + text + "\n----", then shows `text`: errors and warnings
// always (any kind but 1 and 3 is a warning), information only when
// `reporter.verbose`.  Blocks until the window is closed.  When no back-end
// could show it, that is logged too.
void finish(const Reporter& reporter, const std::string& text, int kind);

// Runs `work` and returns its result.  An exception escaping it is logged and
// shown as an error through `dialogs` ("grix failed: " + what(), or "grix
// failed with an unknown exception"), and the result is then 2.
int runGuarded(Dialogs& dialogs, const std::function<int()>& work);

}  // namespace grix
