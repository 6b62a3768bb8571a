// A dialog program's exit code is the only word it has: a few are the
// user's (confirmed, cancelled or closed), everything else is the program's
// own failure, which must reach the log and hand the dialog on rather than
// pass for a cancel.
#include "ui/dialog_program.h"

#include <cstdlib>

#include "foundation/subprocess.h"

namespace grix {

bool displayAnnounced() {
  return std::getenv("WAYLAND_DISPLAY") != nullptr || std::getenv("DISPLAY") != nullptr;
}

Result<int> runDialogProgram(const std::vector<std::string>& argv, std::string& output,
                             int lastAnswer) {
  int code = runCapture(argv, "", output, false);
  if (code >= 0 && code <= lastAnswer) return code;
  if (code == 127) return Error{"could not be started (exit 127)"};
  if (code == 128) return Error{"was killed by a signal"};
  return Error{"exited with " + std::to_string(code)};
}

void splitFormOutput(const std::string& output, char separator, std::string& first,
                     std::string& second) {
  std::string answers = output;
  while (!answers.empty() && (answers.back() == '\n' || answers.back() == '\r')) answers.pop_back();
  std::size_t at = answers.find(separator);
  first = answers.substr(0, at);
  second = at == std::string::npos ? "" : answers.substr(at + 1);
}

}  // namespace grix
