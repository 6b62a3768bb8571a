// How the modes without windows (--collect, --stage) leave their outcome:
// in the log, and on a terminal when a person started them from one.
#pragma once
#include <string>

namespace grix {

// Logs `record` and, when standard error is a terminal, prints it there too.
void logOutcome(const std::string& record);

}  // namespace grix
