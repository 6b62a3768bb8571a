// Whole-file reading and whole-buffer writing.
#pragma once
#include <cstddef>
#include <string>

namespace grix {

// True when the file could be opened; `out` then holds all its bytes.  On
// false `out` is left exactly as it was.  A short read counts as the end.
bool readFile(const std::string& path, std::string& out);

// Writes all `length` bytes to the descriptor, again after interruptions.
// False at the first error (EPIPE from a reader that has gone, ENOSPC, ...).
bool writeWhole(int fd, const void* data, size_t length);

}  // namespace grix
