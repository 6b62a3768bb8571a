// The names of the archive's partial files, and the sweep of those that
// runs which died uncatchably left behind.  A stop that can be caught is
// handled by a StopGuard while the file is written (zip_writer.cc).
#include "package/partial_file.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace grix {

std::string partialName(pid_t pid, int attempt) {
  return "." + std::to_string(pid) + "-" + std::to_string(attempt) + ".partial";
}

void sweepStalePartials(int dir) {
  int fd = ::dup(dir);
  if (fd < 0) return;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  ::rewinddir(listing);
  while (const struct dirent* entry = ::readdir(listing)) {
    // Exactly "." digits "-" digits ".partial", nothing else.
    const char* name = entry->d_name;
    const char* p = name + 1;
    if (name[0] != '.' || *p < '0' || *p > '9') continue;
    long pid = 0;
    while (*p >= '0' && *p <= '9' && pid < 1L << 30) pid = pid * 10 + (*p++ - '0');
    if (*p++ != '-' || *p < '0' || *p > '9') continue;
    while (*p >= '0' && *p <= '9') ++p;
    if (std::strcmp(p, ".partial") != 0 || pid <= 0 || pid >= 1L << 30) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlinkat(dir, name, 0);
  }
  ::closedir(listing);
}

}  // namespace grix
