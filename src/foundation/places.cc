// The environment and the places derived from it: the executable's folder,
// the configuration base, the temporary folder of the log and the folder
// the archive goes to.
#include "foundation/places.h"

#include <unistd.h>

#include <cstdlib>

namespace grix {

std::string envStr(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string ownExePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string exeDir() {
  std::string exe = ownExePath();
  size_t at = exe.rfind('/');
  return at == std::string::npos ? std::string() : exe.substr(0, at);
}

std::string configBase() {
  std::string xdg = envStr("XDG_CONFIG_HOME");
  if (!xdg.empty()) return xdg;
  std::string home = envStr("HOME");
  if (!home.empty()) return home + "/.config";
  return "";
}

std::string tempDir() {
  std::string tmp = envStr("TMPDIR");
  return tmp.empty() ? "/tmp" : tmp;
}

std::string archiveBase() {
  std::string home = envStr("HOME");
  if (envStr("FLATPAK_ID").empty() || home.empty()) return tempDir();
  return home + "/.cache";
}

}  // namespace grix
