// Byte-string helpers for names and texts used by every subsystem.
//
// Text is bytes: nothing here decodes UTF-8.  Paths are plain strings split at
// "/" or "\"; nothing here resolves ".", "..", links or repeated separators.
#pragma once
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

}  // namespace grix
