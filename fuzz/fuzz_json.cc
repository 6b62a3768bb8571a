// Decodes arbitrary text with the JSON string reader: a literal at every
// double quote, and one key search.  The key is the input up to its first NUL
// byte (empty when there is none), the text what follows it (all of the input
// when there is none), so seeds read as "url\0{...}".
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/json_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string key = nul == std::string::npos ? "" : input.substr(0, nul);
  const std::string text = nul == std::string::npos ? input : input.substr(nul + 1);

  for (size_t quote = text.find('"'); quote != std::string::npos; quote = text.find('"', quote + 1)) {
    size_t pos = quote;
    const std::string literal = grix::jsonString(text, pos);
    // The scan moves forward, and no escape yields more bytes than it spans:
    // the result is never longer than the bytes taken from the text.
    if (pos <= quote + 1) __builtin_trap();
    const size_t stop = pos - 1 < text.size() ? pos - 1 : text.size();
    if (literal.size() > stop - (quote + 1)) __builtin_trap();
    if (pos - 1 < text.size() && text[pos - 1] != '"') __builtin_trap();
  }
  if (grix::jsonValueOf(text, key).size() > text.size()) __builtin_trap();
  for (size_t at = 0; at <= text.size(); ++at) {
    if (grix::hex4(text, at) > 0xFFFF) __builtin_trap();
  }
  return 0;
}
