// The small helpers every subsystem leans on, and the temporary folder rule
// shared by the log and the archive.  Their edge behaviour is relied on:
// project resolution walks up with dirName until it is empty, so dirName never
// returns a lone "/".
#include "foundation/helpers.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace grix {

std::string lower(std::string text) {
  for (char& c : text) {
    // Only bytes 65 to 90 move, each by 32 ('A' 65 becomes 'a' 97), so the result does not depend
    // on the locale and the bytes of multi-byte UTF-8 characters stay intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

std::string baseName(const std::string& path) {
  size_t at = path.find_last_of("/\\");
  // A path that ends in a separator has an empty base name: "a/b/" gives "".
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string dirName(const std::string& path) {
  size_t at = path.find_last_of("/\\");
  // The result is always shorter than a path that holds a separator, so repeated calls end: "/a/b"
  // gives "/a", then "".
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

std::string stemOf(const std::string& path) {
  // Searching the base name alone keeps a dot in a folder name from counting: "/a.b/c" gives "c",
  // "x.tar.gz" gives "x.tar", and ".x" gives "".
  std::string base = baseName(path);
  size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

std::string replaceFirst(std::string text, const std::string& placeholder,
                         const std::string& value) {
  size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

std::string backslashEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string envStr(const char* name) {
  const char* value = std::getenv(name);
  // getenv gives null for an unset variable, and a std::string must not be built from null.
  return value ? value : "";
}

bool readFile(const std::string& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return true;
}

bool writeWhole(int fd, const void* data, size_t length) {
  const char* at = static_cast<const char*>(data);
  while (length > 0) {
    ssize_t n = write(fd, at, length);
    // An interrupted call wrote nothing, so the same bytes are offered again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A write may take only part: if 4 of 10 bytes go out, the next round starts at the fifth with
    // 6 left.
    at += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

std::string ownExePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink adds no terminating zero, so the length must come from its return value.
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

}  // namespace grix
