// Paths that CTest hands to every test through the environment.
#pragma once
#include <string>

namespace grixtest {

// The built grix executable, the build folder, the source tree and the shared
// fixtures folder; each is empty when the variable is unset.
std::string grixBin();
std::string buildDir();
std::string sourceDir();
std::string fixturesDir();

// A fresh, empty folder below the system's temporary directory, removed when
// the TempDir goes out of scope.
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

// Reads a whole file; empty when it cannot be read.
std::string slurp(const std::string& path);

}  // namespace grixtest
