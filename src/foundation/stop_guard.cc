// A signal handler may only call async-signal-safe functions, so everything
// it needs is prepared when the guard is armed: the path as a C string, the
// log file already open, the record's text after its time stamp, and the
// offset of local time from UTC for the stamp.  The handler unlinks, writes
// one record with write(2), restores the default action and raises the
// signal again, so the parent still sees a death by that signal.
#include "foundation/stop_guard.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iterator>

#include "foundation/log.h"

namespace grix {

namespace {

// Every signal whose default action ends the process and that can be caught.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU};
constexpr size_t kTextRoom = 8192;

// What the handler reads; written only while no guard is armed.
struct Armed {
  char path[kTextRoom];
  char tail[kTextRoom];  // what follows "STOPPED by <SIG>", line end included
  size_t tailLength;
  int logFd;
  long utcOffset;  // seconds east of UTC when armed
  struct sigaction previous[std::size(kStopSignals)];
  bool installed[std::size(kStopSignals)];
  struct sigaction previousXfsz;
};
Armed g_armed;
std::atomic<bool> g_isArmed{false};

const char* signalName(int sig) {
  switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    case SIGUSR1: return "SIGUSR1";
    case SIGUSR2: return "SIGUSR2";
    case SIGALRM: return "SIGALRM";
    case SIGXCPU: return "SIGXCPU";
    default: return "a signal";
  }
}

void put(char* out, size_t& at, const char* text, size_t length) {
  std::memcpy(out + at, text, length);
  at += length;
}

extern "C" void onStop(int sig) {
  int savedErrno = errno;
  if (g_isArmed.load()) {
    if (g_armed.path[0] != '\0') ::unlink(g_armed.path);
    if (g_armed.logFd >= 0) {
      char record[kTextRoom + 64];
      struct timespec now;
      ::clock_gettime(CLOCK_REALTIME, &now);
      long day = ((now.tv_sec + g_armed.utcOffset) % 86400 + 86400) % 86400;
      long fields[3] = {day / 3600, day / 60 % 60, day % 60};
      size_t at = 0;
      record[at++] = '[';
      for (int i = 0; i < 3; ++i) {
        record[at++] = static_cast<char>('0' + fields[i] / 10);
        record[at++] = static_cast<char>('0' + fields[i] % 10);
        record[at++] = i < 2 ? ':' : ']';
      }
      put(record, at, " STOPPED by ", 12);
      const char* name = signalName(sig);
      put(record, at, name, std::strlen(name));
      put(record, at, g_armed.tail, g_armed.tailLength);
      ssize_t ignored = ::write(g_armed.logFd, record, at);
      (void)ignored;
    }
  }
  ::signal(sig, SIG_DFL);
  errno = savedErrno;
  ::raise(sig);
}

}  // namespace

struct StopGuard::Saved {
  Armed armed;
  bool wasArmed;
};

StopGuard::StopGuard(const std::string& tail, const std::string& removePath)
    : outer_(new Saved{g_armed, g_isArmed.load()}) {
  g_isArmed.store(false);
  std::string line = tail + "\n";
  // A path cut short could name another file: one too long is not removed.
  size_t pathLength = removePath.size() < kTextRoom ? removePath.size() : 0;
  std::memcpy(g_armed.path, removePath.data(), pathLength);
  g_armed.path[pathLength] = '\0';
  g_armed.tailLength = std::min(line.size(), kTextRoom);
  std::memcpy(g_armed.tail, line.data(), g_armed.tailLength);
  g_armed.logFd = openLogForAppend();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  g_armed.utcOffset = local.tm_gmtoff;

  struct sigaction stop{};
  stop.sa_handler = onStop;
  sigemptyset(&stop.sa_mask);
  for (int sig : kStopSignals) sigaddset(&stop.sa_mask, sig);  // one record, even for two signals
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    g_armed.installed[i] = false;
    // A signal the caller chose to ignore stays ignored: it stops nothing.
    if (::sigaction(kStopSignals[i], nullptr, &g_armed.previous[i]) == 0 &&
        (g_armed.previous[i].sa_handler == SIG_DFL || g_armed.previous[i].sa_handler == onStop))
      g_armed.installed[i] = ::sigaction(kStopSignals[i], &stop, nullptr) == 0;
  }
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, &g_armed.previousXfsz);
  g_isArmed.store(true);
}

StopGuard::~StopGuard() {
  g_isArmed.store(false);
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    if (g_armed.installed[i]) ::sigaction(kStopSignals[i], &g_armed.previous[i], nullptr);
  ::sigaction(SIGXFSZ, &g_armed.previousXfsz, nullptr);
  if (g_armed.logFd >= 0) ::close(g_armed.logFd);
  g_armed = outer_->armed;
  g_isArmed.store(outer_->wasArmed);
  delete outer_;
}

}  // namespace grix
