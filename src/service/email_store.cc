// The stored e-mail address.  The file is tiny and written whole: a fixed
// JSON text read back only through jsonValueOf.  It holds a personal address,
// so it is private (0600) from the moment it exists, and it is replaced by a
// rename, so a full disk or a size limit can cost the new address but never
// the one already stored.  Reading is forgiving (an unreadable file is no
// address stored: the user is asked again); a failed save is reported, since
// the user has just confirmed an address and believes it kept.
#include "service/email_store.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/files.h"
#include "foundation/places.h"
#include "foundation/text.h"
#include "foundation/json_read.h"

namespace grix {

std::string settingsPath() {
  // Inside a Flatpak XDG_CONFIG_HOME points into the sandbox's own folder;
  // the address belongs with the user's real configuration.
  std::string home = envStr("HOME");
  std::string base = !envStr("FLATPAK_ID").empty() && !home.empty() ? home + "/.config"
                                                                     : configBase();
  if (base.empty()) return "";
  std::string folder = base + "/Quorvane";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder + "/grix_user.json";
}

std::string loadSavedEmail() {
  std::string path = settingsPath();
  if (path.empty()) return "";
  Result<std::string> text = readFile(path);
  return text ? jsonValueOf(*text, "email") : "";
}

std::string emailFileText(const std::string& address) {
  return "{\n  \"email\": \"" + backslashEscaped(address) + "\",\n  \"accepted\": true\n}\n";
}

namespace {

// Writes `text` to `path` through a temporary file in the same folder, created
// 0600, renamed over `path` only once every byte is written and flushed; on
// any failure the temporary file is removed and `path` is left as it was.
Result<void> replaceFilePrivately(const std::string& path, const std::string& text) {
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());  // created 0600 (or narrower under the umask)
  if (fd < 0) return Error{"cannot create a file beside " + path + ": " + std::strerror(errno)};
  bool ok = fchmod(fd, 0600) == 0 && writeWhole(fd, text.data(), text.size());
  ok = ok && fsync(fd) == 0;
  int failure = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (ok) return {};
  unlink(temp.c_str());
  return Error{"cannot write " + path + ": " + std::strerror(failure)};
}

}  // namespace

Result<void> saveEmail(const std::string& address) {
  std::string path = settingsPath();
  if (path.empty()) {
    return Error{"no configuration folder: neither XDG_CONFIG_HOME nor HOME is set"};
  }
  return replaceFilePrivately(path, emailFileText(address));
}

}  // namespace grix
