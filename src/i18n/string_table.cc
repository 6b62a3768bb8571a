// The string table: one language's "key=value" file, read as bytes.  The
// format is deliberately tiny (trimmed lines, ";" comments, "\n" the only
// escape) so that translators can edit it in any text editor and nothing in
// it can fail: a bad line is skipped, a missing key reads as the key itself.
// osLanguageCode lives here too because it names the files this class reads.
#include "i18n/string_table.h"

#include "foundation/places.h"
#include "foundation/text.h"

namespace grix {

namespace {

// The value with each backslash-n turned into a line feed.
std::string unescaped(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
      out.push_back('\n');
      ++i;
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

// The locale name that names the user's language: the first entry of
// LANGUAGE, else the first of LC_ALL, LC_MESSAGES and LANG that is set.
std::string localeName() {
  std::string language = envStr("LANGUAGE");
  std::string first = language.substr(0, language.find(':'));
  if (!first.empty()) return first;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string value = envStr(name);
    if (!value.empty()) return value;
  }
  return "";
}

}  // namespace

std::string trimmed(std::string text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\r')) --end;
  text.erase(end);
  size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  text.erase(0, start);
  return text;
}

bool StringTable::parse(const std::string& text) {
  size_t offset = 0;
  while (offset < text.size()) {
    size_t end = text.find('\n', offset);
    if (end == std::string::npos) end = text.size();
    std::string line = trimmed(text.substr(offset, end - offset));
    offset = end + 1;
    if (line.empty() || line[0] == ';') continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string value = unescaped(trimmed(line.substr(equals + 1)));
    entries.emplace_back(trimmed(line.substr(0, equals)), std::move(value));
  }
  return !entries.empty();
}

std::string StringTable::get(const std::string& key) const {
  for (const auto& entry : entries) {
    if (entry.first == key) return entry.second;
  }
  return key;
}

std::string StringTable::format(const std::string& key, const std::string& argument) const {
  return replaceFirst(get(key), "{0}", argument);
}

std::string StringTable::osLanguageCode() {
  std::string value = lower(localeName());
  // "C.UTF-8" is tested here whole, so it reaches the cuts below and ends as
  // a one-letter language part.
  if (value.empty() || value == "c" || value == "posix") return "en";
  value = value.substr(0, value.find('.'));
  value = value.substr(0, value.find('@'));

  if (value == "zh" || value.starts_with("zh_")) {
    for (const char* traditional : {"tw", "hk", "mo", "hant"}) {
      if (value.find(traditional) != std::string::npos) return "tw";
    }
    return "cn";
  }
  std::string language = value.substr(0, value.find('_'));
  if (language == "ko") return "kr";
  if (language == "vi") return "vn";
  if (language == "iw" || language == "he") return "he";
  if (language.size() == 2) return language;
  return "en";
}

}  // namespace grix
