// What the back-ends that run a dialog program share: the display check, and
// the run that tells a user's answer (the program's answer codes, 0 and 1 for
// zenity) from a failure of the program (any other exit, a program that
// cannot be started, a signal).
#pragma once
#include <string>
#include <vector>

#include "foundation/result.h"

namespace grix {

// True when WAYLAND_DISPLAY or DISPLAY is set at all (an empty value counts).
bool displayAnnounced();

// Whether a window back-end's program can be tried: a display is announced
// and `present` (a look-up on PATH, a probe) says yes.  Asked once per
// back-end, since a probe may start a program.
class Availability {
 public:
  template <class Present>
  bool get(Present present) {
    if (!known_) {
      known_ = true;
      value_ = displayAnnounced() && present();
    }
    return value_;
  }

 private:
  bool known_ = false, value_ = false;
};

// Runs `argv` with empty input and standard error discarded, its output in
// `output`.  The exit code when it is one of the user's answers, 0 to
// `lastAnswer` (zenity: 0 and 1; kdialog also 2 for Escape; notify-send 0
// only); otherwise an error "exited with N", "could not be started (exit
// 127)" or "was killed by a signal" (128).
Result<int> runDialogProgram(const std::vector<std::string>& argv, std::string& output,
                             int lastAnswer = 1);

// The answers of a form program's output: the text before the first `separator`
// and the text after it, trailing line ends removed; without a separator the
// whole output is the first answer.
void splitFormOutput(const std::string& output, char separator, std::string& first,
                     std::string& second);

}  // namespace grix
