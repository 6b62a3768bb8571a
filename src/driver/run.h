// The mode table: which mode a command line asks for.  Every mode returns
// the process's exit status (0 success, 1 failure; 2 a usage error).
#pragma once
#include "ui/dialogs.h"

namespace grix {

// Reads "--verbose" wherever it stands, picks the mode by the first other
// argument and runs it with `dialogs`.  No argument is the default mode; an
// unknown option, a missing or an extra argument is logged, printed with the
// usage on standard error and gives 2.  Lets exceptions pass.
int run(int argc, char** argv, Dialogs& dialogs);

}  // namespace grix
