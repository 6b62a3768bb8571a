// A run must not end by a signal without a word in the log, nor leave a
// half-written file behind: while a StopGuard lives, a catchable stop
// removes the guard's file (if any), appends one log record and ends the
// process as the signal would have.
#pragma once
#include <string>

namespace grix {

// While it lives, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM
// and SIGXCPU (those whose action is the default, or an outer guard's, when
// it starts) remove the file at `removePath` when it is not empty, append the
// log record "[hh:mm:ss] STOPPED by <SIG>" + `tail` + "\n" and then end the
// process with that signal.  SIGXFSZ is ignored, so that a write past the
// file size limit fails (EFBIG) and is handled as a failed write instead of
// ending the run with no word.  Guards nest: the innermost one speaks, and
// its destructor gives the outer one back.  One thread arms them.
class StopGuard {
 public:
  StopGuard(const std::string& tail, const std::string& removePath);
  ~StopGuard();
  StopGuard(const StopGuard&) = delete;
  StopGuard& operator=(const StopGuard&) = delete;

 private:
  struct Saved;
  Saved* outer_;  // the state this guard replaced
};

}  // namespace grix
