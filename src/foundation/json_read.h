// Reading string values out of JSON text by key search: no parser, no tree.
// What cannot be found reads as an empty string.
#pragma once
#include <cstddef>
#include <string>

namespace grix {

// The decoded string literal that follows the first occurrence of "\"key\""
// anywhere in `text`; empty when the key or a following quote is missing.
std::string jsonValueOf(const std::string& text, const std::string& key);

// Decodes the literal whose opening quote is at `pos` (not looked at), with
// every JSON escape and \u surrogate pairs, into UTF-8; an unknown escape
// gives its letter alone.  On return `pos` is just past the closing quote, or
// at least text.size() + 1 when the text ends first (the literal then runs to
// the end).
std::string jsonString(const std::string& text, size_t& pos);

// The value of the hex digits at `start`, at most four (bad digits count as 0,
// missing ones at the end of the text are left out); 0 when start + 4 would
// overflow.
unsigned hex4(const std::string& text, size_t start);

}  // namespace grix
