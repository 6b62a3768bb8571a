// The window shown while a large project is packed.
#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "i18n/string_table.h"
#include "ui/report.h"

namespace grix {

// Once packing has lasted half a second, a progress window names the
// archive being made ("packing"), until this object is destroyed.  None
// where no back-end can show one; packing goes on regardless.  `reporter`
// and `strings` must outlive the window.
class PackingWindow {
 public:
  PackingWindow(const Reporter& reporter, const StringTable& strings, const std::string& stem);
  ~PackingWindow();  // closes the window, if one was shown, and joins its thread
  PackingWindow(const PackingWindow&) = delete;
  PackingWindow& operator=(const PackingWindow&) = delete;

 private:
  void show(const Reporter& reporter, const std::string& text);

  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread thread_;  // last: it starts once the members above exist
};

}  // namespace grix
