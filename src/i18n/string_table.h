// A loaded string table: one language's key=value file from i18n/.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace grix {

class StringTable {
 public:
  std::string lang = "en";  // code of the file that was loaded
  std::vector<std::pair<std::string, std::string>> entries;

  // Appends the entries of a whole file's text (trimmed lines "key=value";
  // ";" comments; "\n" in values becomes a line feed).  True when the table
  // holds at least one entry afterwards.
  bool parse(const std::string& text);

  // The first value stored for `key` (exact bytes); `key` itself when none.
  std::string get(const std::string& key) const;

  // get(key) with its first "{0}" replaced by `argument`.
  std::string format(const std::string& key, const std::string& argument) const;

  // The language code found in LANGUAGE, LC_ALL, LC_MESSAGES or LANG ("en",
  // "tw", "cn", "kr", "vn", "he" or a two-letter code); "en" when none.
  static std::string osLanguageCode();
};

// `text` without trailing blanks and carriage returns, then without leading
// blanks.  Tabs are kept.
std::string trimmed(std::string text);

}  // namespace grix
