// Reading and packing a large project takes seconds with no other window on
// screen, so the button would look dead.  A small project is packed before
// any window could be drawn, so it gets none rather than a flash.  The window
// is started and stopped by a thread of its own, since the packing holds the
// main one.
#include "driver/packing_window.h"

#include <chrono>
#include <utility>

#include "ui/progress.h"

namespace grix {

PackingWindow::PackingWindow(const Reporter& reporter, const StringTable& strings,
                             const std::string& stem)
    : thread_([this, &reporter, text = strings.format("packing", stem + ".zip")] {
        show(reporter, text);
      }) {}

void PackingWindow::show(const Reporter& reporter, const std::string& text) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (changed_.wait_for(lock, std::chrono::milliseconds(500), [this] { return done_; })) return;
  Result<ProgressWindow> started = reporter.dialogs.progress("Quorvane", text);
  if (!started) return;
  // The window's child ends with the thread that started it, so this
  // thread stays until packing is over.
  ProgressWindow window = std::move(started).value();
  changed_.wait(lock, [this] { return done_; });
  stopProgress(window);
}

PackingWindow::~PackingWindow() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

}  // namespace grix
