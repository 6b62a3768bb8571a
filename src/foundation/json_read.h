// Reading string values out of JSON text by key search: no parser, no tree.
// What cannot be found reads as an empty string.
#pragma once
#include <cstddef>
#include <string>

namespace grix {

// The decoded string value of the first "\"key\"" that stands as a key: a
// whole string literal (not a part of one) equal byte for byte to `key`,
// followed by optional blanks and a colon.  Nesting is not looked at, so a key
// of an inner object counts too.  Empty when there is no such key or its
// value is no string (a number, true, null, an object or an array): a value
// of the wrong type reads as absent.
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
