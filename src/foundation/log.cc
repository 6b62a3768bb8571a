// The log: one record per call, appended and closed at once so that no handle
// outlives the call and two runs at the same time interleave whole records.
//
// Records carry the user's paths and e-mail address, so the file is created
// 0600 wherever it is, and one that an earlier version left readable is made
// private on the next write.  It is kept to about a megabyte: once it has
// passed kLogLimit it becomes grix_log.txt.1 (replacing the one before) and
// a new file begins.
//
// The fallback in the temporary directory is shared with every other user of
// the machine, so it is opened with O_NOFOLLOW and must be our own: a link
// planted there cannot make us append to someone else's file, and a file that
// another user made there beforehand is not written to either.
#include "foundation/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "foundation/places.h"

namespace grix {

// Past this size the log is rotated before the next record.
constexpr off_t kLogLimit = off_t(1) << 20;

static std::string logFileIn(const std::string& dir) { return dir + "/grix_log.txt"; }

std::string logPath() {
  std::string dir = exeDir();
  return logFileIn(dir.empty() ? tempDir() : dir);
}

std::string fallbackLogPath() { return logFileIn(tempDir()); }

// Opens `path` for appending; -1 when it cannot be opened or, in a `shared`
// folder, is a link or not our own file.  Rotates a full file once.
static int openForAppend(const std::string& path, bool shared, bool mayRotate = true) {
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
  if (shared) flags |= O_NOFOLLOW;
  int fd = open(path.c_str(), flags, 0600);
  if (fd < 0) return -1;
  struct stat st{};
  if (fstat(fd, &st) != 0 || (shared && st.st_uid != geteuid())) {
    close(fd);
    return -1;
  }
  if ((st.st_mode & 077) != 0) fchmod(fd, 0600);  // best effort: not ours to fix otherwise
  if (st.st_size < kLogLimit || !mayRotate) return fd;

  // Full: the file moves aside and a new one begins.  Should the rename fail
  // (an old grix_log.txt.1 of another user in a shared folder), the file
  // starts over instead of growing without end.
  if (std::rename(path.c_str(), (path + ".1").c_str()) != 0) {
    if (ftruncate(fd, 0) == 0) return fd;
    close(fd);
    return -1;
  }
  close(fd);
  return openForAppend(path, shared, false);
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
