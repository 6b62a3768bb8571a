#include "test_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace grixtest {

static std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string grixBin() { return env("GRIX_BIN"); }
std::string buildDir() { return env("GRIX_BUILD_DIR"); }
std::string sourceDir() { return env("GRIX_SOURCE_DIR"); }
std::string fixturesDir() { return env("GRIX_FIXTURES"); }

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "grixtest.XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  path_ = made ? made : tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything writable again first: tests revoke permissions.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& rel, const std::string& bytes) const {
  fs::path p = fs::path(path_) / rel;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
  return p.string();
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace grixtest
