// Placeholder: replaced by project resolution.
#include "kicad/project_resolution.h"

namespace grix {
std::string kicadDataVersion() { return ""; }
std::string kicadDataVersionOf(const std::string&) { return ""; }
std::string kicadSettingsPath(const std::string&) { return ""; }
std::vector<std::string> readOpenProjects(const std::string&) { return {}; }
std::string matchProject(const std::string&, const std::vector<std::string>&, std::ostringstream&) {
  return "";
}
}  // namespace grix
