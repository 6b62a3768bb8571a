// The titles of KiCad's own windows, read from the X server: KiCad starts
// grix, so its windows are those whose _NET_WM_PID is one of this process's
// ancestors.  A schematic with unsaved edits shows "*" before its name in the
// schematic editor's title, which is the only word KiCad gives a plugin on
// the matter (it refuses to save for one).
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

#include "foundation/result.h"

namespace grix {

// This process's parent, its parent and so on (at most 8, pid 1 left out),
// read from /proc.
std::vector<pid_t> ancestorPids();

// The titles (_NET_WM_NAME, else WM_NAME) of the windows on the X display of
// DISPLAY whose _NET_WM_PID is one of `pids`, from the top-level windows and
// their children (window managers put frames around them).  libX11.so.6 is
// opened at run time, so nothing here is needed without a display.  An error
// when libX11 cannot be loaded or the display cannot be opened.
Result<std::vector<std::string>> windowTitlesOf(const std::vector<pid_t>& pids);

}  // namespace grix
