// Project resolution: KiCad keeps one settings folder per data version
// (<config base>/kicad/9.0/kicad.json) and lists the open projects in it.
// The version comes from where the program is installed (KiCad puts plugins
// below a folder named after its data version); without one, the newest
// readable settings folder is taken.  kicad.json is only scanned for one
// array of strings, never parsed.
#include "kicad/project_resolution.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "foundation/places.h"
#include "foundation/text.h"
#include "foundation/json_read.h"

namespace grix {

namespace {

// Digits and dots only, at least one dot: "9.0", "10.0", "1.2.3".
bool isDataVersion(const std::string& name) {
  if (name.empty()) return false;
  bool dot = false;
  for (char c : name) {
    if (c == '.') {
      dot = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dot;
}

bool canOpen(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

std::string kicadDataVersionOf(const std::string& exePath) {
  std::string path = exePath;
  while (!path.empty()) {
    path = dirName(path);
    if (path.empty()) break;
    std::string name = baseName(path);
    if (isDataVersion(name)) return name;
  }
  return "";
}

std::string kicadDataVersion() { return kicadDataVersionOf(ownExePath()); }

std::string kicadSettingsPath(const std::string& version) {
  const std::string base = configBase();
  if (base.empty()) return "";
  if (!version.empty()) return base + "/kicad/" + version + "/kicad.json";

  // Error codes throughout: a missing or unreadable folder, or a failure
  // part way through the listing, ends the scan with what was found so far.
  namespace fs = std::filesystem;
  std::string best;
  std::error_code ec;
  fs::directory_iterator it(base + "/kicad", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_directory(typeError) || typeError) continue;
    std::string candidate = it->path().string() + "/kicad.json";
    if (canOpen(candidate) && candidate > best) best = candidate;
  }
  return best;
}

std::vector<std::string> readOpenProjects(const std::string& settingsText) {
  std::vector<std::string> projects;
  size_t at = settingsText.find("\"open_projects\"");
  if (at == std::string::npos) return projects;
  size_t i = settingsText.find('[', at);
  if (i == std::string::npos) return projects;
  for (++i; i < settingsText.size() && settingsText[i] != ']';) {
    if (settingsText[i] == '"') {
      projects.push_back(jsonString(settingsText, i));  // moves i past the literal
    } else {
      ++i;
    }
  }
  return projects;
}

std::string matchProject(const std::string& fileName, const std::vector<std::string>& projects,
                         std::ostringstream& report) {
  const std::string target = lower(stemOf(fileName));
  for (const std::string& path : projects) {
    if (lower(stemOf(path)) == target) return path;  // may be "", which counts as none
  }
  if (projects.size() != 1) return "";
  report << "(stem did not match; only one project open, using it)\n\n";
  return projects.front();
}

}  // namespace grix
