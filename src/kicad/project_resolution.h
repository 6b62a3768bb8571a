// From the open schematic to its KiCad project, through KiCad's own per-user
// "kicad.json".
#pragma once
#include <sstream>
#include <string>
#include <vector>

namespace grix {

// The nearest directory name above the running executable that is digits and
// dots with at least one dot (such as "9.0"); empty when none.
std::string kicadDataVersion();

// The same rule applied to a given executable path.
std::string kicadDataVersionOf(const std::string& exePath);

// configBase() + "/kicad/" + version + "/kicad.json" (not checked to exist);
// for an empty version, the byte-wise greatest readable
// configBase()/kicad/*/kicad.json.  Empty when there is no base or candidate.
std::string kicadSettingsPath(const std::string& version);

// The strings of the array after the first quoted "open_projects" key, in
// order, JSON escapes decoded.  Empty when the key or the "[" is missing.
std::vector<std::string> readOpenProjects(const std::string& settingsText);

// The first project whose stem equals the schematic's (ASCII case ignored);
// else the only project, with a line appended to `report`; else empty.
std::string matchProject(const std::string& fileName, const std::vector<std::string>& projects,
                         std::ostringstream& report);

}  // namespace grix
