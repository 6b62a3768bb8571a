// A small pulsating progress window for a long wait (the upload).  It never
// blocks the caller and goes away when the ProgressWindow is stopped or
// destroyed, or when this process ends in any way: the window lives only as
// long as its input pipe.  Dialogs::progress starts one.
#pragma once
#include <sys/types.h>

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

// Closes the window (end of its input, then SIGTERM) and reaps it; a window of
// none is left alone.  Afterwards `window` is none.
void stopProgress(ProgressWindow& window);

}  // namespace grix
