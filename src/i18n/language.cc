// Placeholder: replaced by language selection.
#include "i18n/language.h"

namespace grix {
bool loadStringsFile(const std::string&, StringTable&) { return false; }
StringTable loadStrings(const std::string&) { return StringTable{}; }
std::string siteLanguage(const std::string& language) { return language.empty() ? "en" : language; }
std::string withLang(std::string url, const std::string&) { return url; }
}  // namespace grix
