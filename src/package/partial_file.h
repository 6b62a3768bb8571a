// The archive's partial file, ".<pid>-<n>.partial" in the archive folder,
// must not outlive the run that writes it: on a catchable stop the file is
// removed and the stop is logged before the process ends as the signal
// would end it, and the partial files of runs that died uncatchably
// (SIGKILL, a crash, a power cut) are swept by the next run.
#pragma once
#include <sys/types.h>

#include <string>

namespace grix {

// ".<pid>-<attempt>.partial".
std::string partialName(pid_t pid, int attempt);

// While it lives, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM
// and SIGXCPU (those whose action is the default when it starts) remove the
// file at `path`, append the log record
// "[hh:mm:ss] STOPPED by <SIG> while packing; removed the partial archive
// <path>" and then end the process with that signal; SIGXFSZ is ignored, so
// that a write past the file size limit fails (EFBIG) and is handled as a
// short write instead of ending the run with no word.  The destructor puts
// every disposition back.  One at a time per process.
class PartialGuard {
 public:
  explicit PartialGuard(const std::string& path);
  ~PartialGuard();
  PartialGuard(const PartialGuard&) = delete;
  PartialGuard& operator=(const PartialGuard&) = delete;
};

// Removes from the folder open as `dir` every partial file whose pid names no
// running process.  Other names, and the partial files of live processes,
// are left alone.  Fails silently: a sweep is housekeeping.
void sweepStalePartials(int dir);

}  // namespace grix
