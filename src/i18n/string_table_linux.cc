// Placeholder: replaced by the string table.
#include "i18n/string_table_linux.h"

namespace grix {
// Lookups scan the entries in order, so the first of duplicate keys wins; parse adds nothing and
// returns true only when entries already exist.
bool StringTable::parse(const std::string&) { return !entries.empty(); }
std::string StringTable::get(const std::string& key) const {
  for (const auto& e : entries)
    if (e.first == key) return e.second;
  return key;
}
// Goes through get, so a missing key yields the key itself, and a "{0}" in the text comes back
// unreplaced.
std::string StringTable::format(const std::string& key, const std::string&) const { return get(key); }
std::string StringTable::osLanguageCode() { return "en"; }
std::string trimmed(std::string text) { return text; }
}  // namespace grix
