// The default mode's first half, as KiCad launches it: ask the running KiCad
// which schematic is open and have it saved, find its project through KiCad's
// own kicad.json, and pack the project.  Every step adds its lines to the
// report, so that a failure shows the user how far the run got; each failure
// ends the run at once through finish with status 1.  KiCad is contacted only
// at the start; everything after the socket is closed comes from files.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "driver/modes.h"
#include "foundation/files.h"
#include "foundation/places.h"
#include "foundation/text.h"
#include "foundation/log.h"
#include "i18n/language.h"
#include "kicad/api_client.h"
#include "kicad/project_resolution.h"
#include "package/sheet_walk.h"
#include "service/config.h"
#include "ui/report.h"

namespace grix {

namespace {

int endWith(const std::string& text, int kind) {
  finish(text, kind);
  return 1;
}

// Without KiCad's socket the program was not started by KiCad's API: the one
// localised message of the mode says how to enable it.
int apiDisabled() {
  Config config = loadConfig();
  StringTable strings = loadStrings(config.ok ? config.lang : "");
  return endWith(strings.get("api_disabled"), kError);
}

}  // namespace

int defaultMode() {
  std::ostringstream report;
  logLine("started");
  std::string address = envStr("KICAD_API_SOCKET");
  std::string token = envStr("KICAD_API_TOKEN");
  if (address.empty()) return apiDisabled();

  uint32_t socket = 0;
  std::string failure;
  if (!connectKiCad(address, socket, failure)) return endWith(failure, kError);

  int status = -1;
  std::string errorMessage, documentSpec, fileName, transportError;
  if (!getOpenDocuments(socket, token, status, errorMessage, documentSpec, fileName,
                        transportError)) {
    return endWith("IPC failed: " + transportError, kError);
  }
  if (!documentSpec.empty()) saveDocument(socket, token, documentSpec, report);
  closeKiCad(socket);

  report << "KiCad reports open schematic:\n  " << (fileName.empty() ? "(none)" : fileName)
         << "\n\n";
  if (status != 1 || fileName.empty()) {
    report << "GetOpenDocuments status=" << status << "\n";
    // KiCad's own reason for a refusal (a wrong token, say) tells the user
    // more than the status number.
    if (status != 1 && !errorMessage.empty()) report << "  " << errorMessage << "\n";
    report << "No schematic is open, so there is nothing to submit.";
    return endWith(report.str(), kError);
  }

  std::string version = kicadDataVersion();
  std::string settingsPath = kicadSettingsPath(version);
  report << "KiCad data version: " << (version.empty() ? "(undetermined)" : version) << "\n"
         << "settings: " << (settingsPath.empty() ? "(unresolved)" : settingsPath) << "\n\n";
  std::string settings;
  if (settingsPath.empty() || !readFile(settingsPath, settings)) {
    report << "Could not read kicad.json - cannot resolve the project directory.";
    return endWith(report.str(), kError);
  }

  std::vector<std::string> projects = readOpenProjects(settings);
  report << "open_projects (" << projects.size() << "):\n";
  for (size_t i = 0; i < projects.size(); ++i) report << "  [" << i << "] " << projects[i] << "\n";
  report << "\n";

  std::string project = matchProject(fileName, projects, report);
  if (project.empty()) {
    report << "Could not match '" << fileName << "' to an open project.\n"
           << "The user would be asked to pick the project here.";
    return endWith(report.str(), kWarning);
  }

  std::string projectDir = dirName(project);
  report << "RESOLVED\n"
         << "  .kicad_pro : " << project << "\n"
         << "  project dir: " << projectDir << "\n\n";
  Result<Archive> archive = packageProject(projectDir, fileName, stemOf(project), report);
  if (!archive) {
    return endWith(report.str(), kError);
  }
  return submitArchive(*archive, report);
}

}  // namespace grix
