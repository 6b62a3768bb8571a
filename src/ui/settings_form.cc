// Placeholder: replaced by the settings form.
#include "ui/settings_form.h"

namespace grix {
std::string formatOne(std::string text, const std::string& argument) {
  size_t at = text.find("{0}");
  if (at != std::string::npos) text.replace(at, 3, argument);
  return text;
}
std::string settingsText(const StringTable&, const std::string&, const std::string&) { return ""; }
bool showSettings(const StringTable&, const std::string&, const std::string&, const std::string&,
                  std::string&) {
  return false;
}
}  // namespace grix
