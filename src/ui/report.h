// Result reporting: the one place where a mode's outcome reaches the user.
#pragma once
#include <functional>
#include <string>

namespace grix {

// Set by run when any argument is "--verbose"; read by finish.
extern bool g_verbose;

// Result kinds for finish.
inline constexpr int kError = 1;
inline constexpr int kWarning = 2;
inline constexpr int kInfo = 3;

// Logs "RESULT:\n" + text + "\n----", then shows `text`: errors and warnings
// always, information only with g_verbose; in a dialog, or as
// "Quorvane: TEXT" on standard error without a dialog back-end.  Blocks until
// the dialog is closed.
void finish(const std::string& text, int kind);

// Runs `work` and returns its result.  An exception escaping it is logged and
// shown as an error ("grix failed: " + what(), or "grix failed with an unknown
// exception"), and the result is then 2.
int runGuarded(const std::function<int()>& work);

}  // namespace grix
