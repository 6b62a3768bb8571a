// Whole-file reading and whole-buffer writing.
#pragma once
#include <cstddef>
#include <string>

#include "foundation/result.h"

namespace grix {

// All bytes of the file at `path`.  Fails with "cannot open PATH: REASON"
// when it cannot be opened, and with "cannot read PATH: REASON" when a read
// fails part way (a directory opens but cannot be read).
Result<std::string> readFile(const std::string& path);

// Writes all `length` bytes to the descriptor, again after interruptions.
// False at the first error (EPIPE from a reader that has gone, ENOSPC, ...),
// with errno telling which.
bool writeWhole(int fd, const void* data, size_t length);

}  // namespace grix
