// The progress window runs as a background child whose standard input is a
// pipe we hold.  zenity --progress --auto-close and our dialog script both end
// at end of input, so closing the pipe closes the window, and a crash of ours
// closes it too; SIGTERM follows for a back-end that does not read its input.
#include "ui/progress.h"

#include <unistd.h>

#include <utility>

#include "foundation/subprocess.h"

namespace grix {

ProgressWindow::ProgressWindow(ProgressWindow&& other) noexcept
    : pid(std::exchange(other.pid, -1)), input(std::exchange(other.input, -1)) {}

ProgressWindow& ProgressWindow::operator=(ProgressWindow&& other) noexcept {
  if (this != &other) {
    stopProgress(*this);
    pid = std::exchange(other.pid, -1);
    input = std::exchange(other.input, -1);
  }
  return *this;
}

ProgressWindow::~ProgressWindow() { stopProgress(*this); }

void stopProgress(ProgressWindow& window) {
  if (window.input >= 0) close(window.input);
  window.input = -1;
  // Both back-ends close at the end of their input; the grace lets one that
  // is still starting up (Python, Gtk) get there instead of being killed.
  stopBackground(window.pid, 1000);
  window.pid = -1;
}

}  // namespace grix
