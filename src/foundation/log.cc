// The log: one record per call, appended and closed at once so that no handle
// outlives the call and two runs at the same time interleave whole records.
//
// The fallback in the temporary directory is shared with every other user of
// the machine, so it is opened with O_NOFOLLOW and created 0600: a link planted
// there cannot make us append to someone else's file, and a file that another
// user made there beforehand is not written to either.
#include "foundation/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "foundation/places.h"

namespace grix {

static std::string logFileIn(const std::string& dir) { return dir + "/grix_log.txt"; }

std::string logPath() {
  std::string dir = exeDir();
  return logFileIn(dir.empty() ? tempDir() : dir);
}

std::string fallbackLogPath() { return logFileIn(tempDir()); }

static int openForAppend(const std::string& path, bool shared) {
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
  if (shared) flags |= O_NOFOLLOW;
  int fd = open(path.c_str(), flags, shared ? 0600 : 0666);
  // In a shared folder the file must be our own: records carry the user's
  // paths and address, and another user could have made the file beforehand.
  struct stat st{};
  if (fd >= 0 && shared && (fstat(fd, &st) != 0 || st.st_uid != geteuid())) {
    close(fd);
    return -1;
  }
  return fd;
}

int openLogForAppend() {
  std::string dir = exeDir();
  int fd = dir.empty() ? -1 : openForAppend(logFileIn(dir), false);
  return fd >= 0 ? fd : openForAppend(fallbackLogPath(), true);
}

void logLine(const std::string& text) {
  int fd = openLogForAppend();
  if (fd < 0) return;

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d] ", local.tm_hour, local.tm_min, local.tm_sec);

  std::string record = stamp + text + "\n";
  ssize_t ignored = write(fd, record.data(), record.size());
  (void)ignored;
  close(fd);
}

}  // namespace grix
