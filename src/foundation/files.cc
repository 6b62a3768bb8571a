// Whole-file reading and whole-buffer writing, again after interruptions.
// A read that fails part way is an error, never a shorter file.
#include "foundation/files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace grix {

Result<std::string> readFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return Error{"cannot open " + path + ": " + std::strerror(errno)};
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  int readError = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (readError != 0) return Error{"cannot read " + path + ": " + std::strerror(readError)};
  return out;
}

bool writeWhole(int fd, const void* data, size_t length) {
  const char* at = static_cast<const char*>(data);
  while (length > 0) {
    ssize_t n = write(fd, at, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace grix
