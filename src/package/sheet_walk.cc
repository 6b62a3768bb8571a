// Placeholder: replaced by the sheet walk.
#include "package/sheet_walk.h"

namespace grix {
std::string canonical(const std::string& path) { return path; }
std::vector<std::string> sheetReferences(const std::string&) { return {}; }
bool isKicadSchematic(const std::string&) { return false; }
std::vector<ZipEntry> collectMembers(const std::string&, const std::string&, std::ostringstream&) {
  return {};
}
bool packageProject(const std::string& projectDir, const std::string& rootSheet,
                    const std::string& stem, std::ostringstream& report) {
  auto members = collectMembers(projectDir, rootSheet, report);
  if (members.empty()) {
    report << "No schematic or project files found to submit.";
    return false;
  }
  return writeArchive(members, stem, report);
}
}  // namespace grix
