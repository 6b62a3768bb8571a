// Choosing the language: the string table to load, the code for the web site,
// and the code put into links.  A code from the configuration is used as
// written (lower-cased only); a code from the environment comes from
// StringTable::osLanguageCode.
#pragma once
#include <string>

#include "i18n/string_table.h"

namespace grix {

// Loads the file at `path` into `table`; true when it opened and gave at least
// one entry.  An unopenable file leaves `table` untouched.
bool loadStringsFile(const std::string& path, StringTable& table);

// exeDir()/i18n/grix_CODE.txt for `language` lower-cased (or the environment's
// code when empty), falling back to grix_en.txt; `lang` tells which loaded.
StringTable loadStrings(const std::string& language);

// loadStrings with `dir` in place of the executable's folder: the tables are
// looked for in dir + "/i18n/".  A table that fails to give any entry counts
// as missing; when English is missing too, the table is empty with `lang`
// "en", so every lookup shows its key.
StringTable loadStringsFrom(const std::string& dir, const std::string& language);

// `language` lower-cased, or the environment's code when empty.
std::string siteLanguage(const std::string& language);

// `url` with every "{lang}" replaced by `code`; a code holding "{lang}" is
// inserted as it is, not expanded again.
std::string withLang(std::string url, const std::string& code);

}  // namespace grix
