// Feeds arbitrary bytes to the string table parser, then looks up and
// formats every key it found.  Besides memory errors, it traps when an entry
// breaks the format's promises: keys and values come out trimmed, keys hold
// no "=" or line feed and never start a comment, no value keeps a
// backslash-n, and a lookup finds the first value stored for its key.
#include <cstddef>
#include <cstdint>
#include <string>

#include "i18n/string_table.h"

namespace {

bool endsTrimmed(const std::string& s) {
  return s.empty() || (s.back() != ' ' && s.back() != '\r' && s.front() != ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  grix::StringTable table;
  bool any = table.parse(text);
  if (any == table.entries.empty()) __builtin_trap();

  for (size_t i = 0; i < table.entries.size(); ++i) {
    const auto& [key, value] = table.entries[i];
    if (!endsTrimmed(key) || !endsTrimmed(value)) __builtin_trap();
    if (key.find_first_of("=\n") != std::string::npos) __builtin_trap();
    if (!key.empty() && key[0] == ';') __builtin_trap();
    // Every backslash-n was decoded, and a kept backslash is never followed
    // by an n: the pair cannot survive.
    if (value.find("\\n") != std::string::npos) __builtin_trap();
    std::string first = table.get(key);
    size_t j = 0;
    while (table.entries[j].first != key) ++j;
    if (first != table.entries[j].second) __builtin_trap();
    std::string formatted = table.format(key, text.substr(0, 16));
    if (first.find("{0}") == std::string::npos && formatted != first) __builtin_trap();
  }
  return 0;
}
