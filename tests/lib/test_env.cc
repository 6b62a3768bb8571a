// The helpers of test_env.h.  Changes of the environment are undone by a
// destructor, so that a failed assertion, which returns early, cannot hand
// them on to the next test in the same process.
#include "test_env.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace grixtest {

static std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string buildDir() { return env("GRIX_BUILD_DIR"); }
std::string sourceDir() { return env("GRIX_SOURCE_DIR"); }
std::string fixturesDir() { return env("GRIX_FIXTURES"); }
std::string kicadFixture(const std::string& name) { return fixturesDir() + "/kicad9/" + name; }

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "grixtest.XXXXXX").string();
  // Without a folder of its own a test would share the bare template path with
  // every other test and remove it under them: stop the whole run instead.
  if (!mkdtemp(tmpl.data())) {
    std::fprintf(stderr, "TempDir: cannot create %s: %s\n", tmpl.c_str(), std::strerror(errno));
    std::abort();
  }
  path_ = tmpl;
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

static void putEnv(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

void ScopedEnv::set(const std::string& name, const std::optional<std::string>& value) {
  bool known = false;
  for (const auto& s : saved_) known = known || s.first == name;
  if (!known) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  putEnv(name, value);
}

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) putEnv(name, value);
}

bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    usleep(10000);
  }
  return false;
}

bool reaped(pid_t pid) {
  errno = 0;
  return waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

void limitFileSize(unsigned long long bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &limit);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace grixtest
