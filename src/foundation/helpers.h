// Text, path, environment and whole-file helpers used by every subsystem.
//
// Text is bytes: nothing here decodes UTF-8.  Paths are plain strings split at
// "/" or "\" (exeDir alone splits at "/" only); nothing here resolves ".",
// "..", links or repeated separators.  No function throws on its own account.
#pragma once
#include <cstddef>
#include <string>

namespace grix {

// `text` with ASCII A-Z turned into a-z; every other byte unchanged.
std::string lower(std::string text);

// The part after the last "/" or "\"; the whole path when there is none.
std::string baseName(const std::string& path);

// The part before the last "/" or "\"; empty when there is none (so "/x" gives "").
std::string dirName(const std::string& path);

// baseName(path) without its last dot and what follows; the whole base name
// when it holds no dot.
std::string stemOf(const std::string& path);

// `text` with the first occurrence of `placeholder` replaced by `value`;
// unchanged when there is none.  The value is not searched again.
std::string replaceFirst(std::string text, const std::string& placeholder,
                         const std::string& value);

// `text` with a backslash before every '"' and "\": the quoting that JSON
// strings and curl's form syntax share.
std::string backslashEscaped(const std::string& text);

// The variable's value; empty when unset or set to "".
std::string envStr(const char* name);

// True when the file could be opened; `out` then holds all its bytes.  On
// false `out` is left exactly as it was.  A short read counts as the end.
bool readFile(const std::string& path, std::string& out);

// Writes all `length` bytes to the descriptor, again after interruptions.
// False at the first error (EPIPE from a reader that has gone, ENOSPC, ...).
bool writeWhole(int fd, const void* data, size_t length);

// The running executable's absolute path (from /proc/self/exe, at most 4095
// bytes), or empty.
std::string ownExePath();

// The executable's directory without a trailing "/", or empty (also for an
// executable in "/").
std::string exeDir();

// $XDG_CONFIG_HOME unchanged, else $HOME + "/.config", else empty.
std::string configBase();

// $TMPDIR when set and not empty, else "/tmp".
std::string tempDir();

}  // namespace grix
