// The archive's partial file, ".<pid>-<n>.partial" in the archive folder,
// must not outlive the run that writes it: a StopGuard removes it on a
// catchable stop (foundation/stop_guard.h), and the partial files of runs
// that died uncatchably (SIGKILL, a crash, a power cut) are swept by the next
// run.
#pragma once
#include <sys/types.h>

#include <string>

namespace grix {

// ".<pid>-<attempt>.partial".
std::string partialName(pid_t pid, int attempt);

// Removes from the folder open as `dir` every partial file whose pid names no
// running process.  Other names, and the partial files of live processes,
// are left alone.  Fails silently: a sweep is housekeeping.
void sweepStalePartials(int dir);

}  // namespace grix
