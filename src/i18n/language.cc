// Language selection.  The configured language wins over the environment and
// is taken as written, so an installation can name any table file it ships;
// the environment's locale is reduced to the short codes the tables and the
// web site share.  English is the fallback for the dialogs only: the web site
// always gets the requested code, since it may know languages we ship no
// table for.
#include "i18n/language.h"

#include "foundation/files.h"
#include "foundation/places.h"
#include "foundation/text.h"

namespace grix {

namespace {

std::string requestedCode(const std::string& language) {
  return language.empty() ? StringTable::osLanguageCode() : lower(language);
}

}  // namespace

bool loadStringsFile(const std::string& path, StringTable& table) {
  Result<std::string> text = readFile(path);
  if (!text) return false;
  return table.parse(*text);
}

StringTable loadStringsFrom(const std::string& dir, const std::string& language) {
  std::string code = requestedCode(language);
  StringTable table;
  if (loadStringsFile(dir + "/i18n/grix_" + code + ".txt", table)) {
    table.lang = code;
    return table;
  }
  StringTable english;
  loadStringsFile(dir + "/i18n/grix_en.txt", english);
  return english;
}

StringTable loadStrings(const std::string& language) {
  return loadStringsFrom(exeDir(), language);
}

std::string siteLanguage(const std::string& language) { return requestedCode(language); }

std::string withLang(std::string url, const std::string& code) {
  size_t at = url.find("{lang}");
  while (at != std::string::npos) {
    url.replace(at, 6, code);
    at = url.find("{lang}", at + code.size());
  }
  return url;
}

}  // namespace grix
