// A small pulsating progress window for a long wait (the upload), shown
// through the dialog back-end of the run.  It never blocks the caller and goes
// away when the ProgressWindow is stopped or destroyed, or when this process
// ends in any way: the window lives only as long as its input pipe.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace grix {

// A running progress window, or none (pid -1).  Move-only; destroying it
// stops the window.
struct ProgressWindow {
  pid_t pid = -1;
  int input = -1;

  ProgressWindow() = default;
  ProgressWindow(ProgressWindow&& other) noexcept;
  ProgressWindow& operator=(ProgressWindow&& other) noexcept;
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;
  ~ProgressWindow();
};

// The command line of the window: the dialog command, "--progress",
// "--pulsate", "--no-cancel", "--auto-close", "--title=" + title and
// "--text=" + text (escaped for the back-end).  Empty without a dialog
// back-end.
std::vector<std::string> progressCommand(const std::string& title, const std::string& text);

// Starts the window and returns at once; a window of none when there is no
// dialog back-end or the program cannot be started.
ProgressWindow startProgress(const std::string& title, const std::string& text);

// Closes the window (end of its input, then SIGTERM) and reaps it; a window of
// none is left alone.  Afterwards `window` is none.
void stopProgress(ProgressWindow& window);

}  // namespace grix
