// What the C++ tests share: the paths that CTest hands to every test through
// the environment, temporary folders, scoped changes of the environment, and
// waiting for a condition or for a child to be gone.
#pragma once
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace grixtest {

// The build folder, the source tree and the shared fixtures folder; each is
// empty when the variable is unset.
std::string buildDir();
std::string sourceDir();
std::string fixturesDir();

// The path of one of the files captured from KiCad 9: fixturesDir()/kicad9/name.
std::string kicadFixture(const std::string& name);

// A fresh, empty folder below the system's temporary directory, removed when
// the TempDir goes out of scope.  When the folder cannot be made, the error
// goes to standard error and the test program aborts.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `bytes` to path()/rel, creating parent folders; returns the full path.
  std::string write(const std::string& rel, const std::string& bytes) const;

 private:
  std::string path_;
};

// Changes environment variables for one scope.  set() remembers each name's
// value from before its first change (or that it was unset); the destructor
// puts every name back as it was.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  // Sets `name` to `value`; std::nullopt unsets it.
  void set(const std::string& name, const std::optional<std::string>& value);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Polls `done` every 10 ms for up to a minute; true as soon as it holds.
// Generous for a loaded machine, and a hang becomes a failure instead of a
// stuck test.
bool eventually(const std::function<bool()>& done);

// True when `pid` is no child of this process (any more): waitpid with
// WNOHANG gives -1 and ECHILD.  With -1, true when this process has no
// children at all.
bool reaped(pid_t pid);

// For a child of the test only: from now on this process may not make a file
// grow beyond `bytes`, as on a full disk.  SIGXFSZ is ignored, so a write past
// the limit fails with EFBIG instead of ending the process.
void limitFileSize(unsigned long long bytes);

// Reads a whole file; empty when it cannot be read.
std::string slurp(const std::string& path);

}  // namespace grixtest
