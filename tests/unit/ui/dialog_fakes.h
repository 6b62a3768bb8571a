// Stand-in dialog programs for the ui tests, and a way to run a check in a
// fresh process.  The dialog back-end is chosen once per process, so every
// check that depends on the choice runs in a child of its own (a GoogleTest
// death test), with PATH pointing at a folder of small shell scripts that
// record how they were called.  The real zenity and the real dialog script
// are driven under Xvfb by tests/e2e/test_dialogs.py.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "test_env.h"

namespace grixtest {

// A folder of fake programs.  Each records its arguments (NUL-separated) in
// <name>.argv beside itself; called with "--progress" it then reads its input
// to the end and writes <name>.eof.  The fake python3 answers the Gtk probe
// (exactly two arguments) with `probeResult` and records that it was probed.
class FakeDialogs {
 public:
  std::string bin() const { return dir_.path(); }

  void add(const std::string& name, int probeResult = 0) const {
    std::string d = dir_.path();
    std::string script =
        "#!/bin/sh\n"
        "if [ $# -eq 2 ] && [ \"$1\" = -c ]; then echo probed > '" + d + "/" + name + ".probed'; exit " +
        std::to_string(probeResult) + "; fi\n"
        "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + d + "/" + name + ".part'\n"
        "/bin/mv '" + d + "/" + name + ".part' '" + d + "/" + name + ".argv'\n"
        "for a in \"$@\"; do [ \"$a\" = --progress ] && { /bin/cat > /dev/null; echo eof > '" + d + "/" +
        name + ".eof'; }; done\n"
        "exit 0\n";
    std::string path = dir_.write(name, script);
    chmod(path.c_str(), 0755);
  }

  // The arguments of the last run of `name`; empty when it never ran.
  std::vector<std::string> argv(const std::string& name) const {
    std::string raw = slurp(dir_.path() + "/" + name + ".argv");
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\0') {
        out.push_back(raw.substr(start, i - start));
        start = i + 1;
      }
    }
    return out;
  }

  bool ran(const std::string& name) const { return exists(name + ".argv"); }
  bool probed(const std::string& name) const { return exists(name + ".probed"); }
  bool sawEof(const std::string& name) const { return exists(name + ".eof"); }

 private:
  bool exists(const std::string& rel) const { return access((dir_.path() + "/" + rel).c_str(), F_OK) == 0; }
  TempDir dir_;
};

// The display variables of a check: a null pointer unsets the variable.
struct Display {
  const char* wayland = nullptr;
  const char* x11 = nullptr;
};

// In the current (fresh) process: PATH is only the fakes' folder, and the
// display variables are as given.
inline void enterWorld(const FakeDialogs& fakes, Display display) {
  setenv("PATH", fakes.bin().c_str(), 1);
  if (display.wayland) setenv("WAYLAND_DISPLAY", display.wayland, 1); else unsetenv("WAYLAND_DISPLAY");
  if (display.x11) setenv("DISPLAY", display.x11, 1); else unsetenv("DISPLAY");
}

// Ends the fresh process: 0 when `failure` is empty, else 1 after printing it
// on standard error, where the death test shows it.
[[noreturn]] inline void leave(const std::string& failure) {
  if (!failure.empty()) std::fprintf(stderr, "CHECK FAILED: %s\n", failure.c_str());
  std::fflush(stderr);
  _exit(failure.empty() ? 0 : 1);
}

// A text no other test writes into the shared log beside the test binary.
inline std::string uniqueText(const std::string& stem) {
  static int counter = 0;
  return stem + " #" + std::to_string(getpid()) + "." + std::to_string(++counter);
}

// The log beside the test binary is shared by every test: a LogMark looks
// only at what was appended after it was made.
class LogMark {
 public:
  LogMark() : start_(slurp(grix::logPath()).size()) {}
  // True when a record "[hh:mm:ss] " + record has been appended since.
  bool has(const std::string& record) const {
    std::string log = slurp(grix::logPath());
    return log.size() > start_ && log.find("] " + record + "\n", start_) != std::string::npos;
  }
  // True when a record starting with `prefix` has been appended since.
  bool hasStart(const std::string& prefix) const {
    std::string log = slurp(grix::logPath());
    return log.size() > start_ && log.find("] " + prefix, start_) != std::string::npos;
  }

 private:
  size_t start_;
};

}  // namespace grixtest
