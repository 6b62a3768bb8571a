// Choosing the language: the string table to load, the code for the web site,
// and the code put into links.
#pragma once
#include <string>

#include "i18n/string_table_linux.h"

namespace grix {

// Loads the file at `path` into `table`; true when it opened and gave at least
// one entry.  An unopenable file leaves `table` untouched.
bool loadStringsFile(const std::string& path, StringTable& table);

// exeDir()/i18n/grix_CODE.txt for `language` lower-cased (or the environment's
// code when empty), falling back to grix_en.txt; `lang` tells which loaded.
StringTable loadStrings(const std::string& language);

// `language` lower-cased, or the environment's code when empty.
std::string siteLanguage(const std::string& language);

// `url` with every "{lang}" replaced by `code`.
std::string withLang(std::string url, const std::string& code);

}  // namespace grix
