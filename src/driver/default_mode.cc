// The default mode's first half, as KiCad launches it: ask the running KiCad
// which schematic is open and have it saved, find its project (from what
// KiCad says, else through KiCad's own kicad.json), and pack the project.
// The stages return what they found; the narration functions here turn that
// into the report, so that a failure shows the user how far the run got;
// each failure ends the run at once through finish with status 1.  KiCad is
// contacted only at the start; everything after the socket is closed comes
// from files and the environment.
#include "driver/default_mode.h"

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/default_mode_saved.h"
#include "driver/default_mode_submit.h"
#include "driver/pack_report.h"
#include "driver/packing_window.h"
#include "foundation/places.h"
#include "foundation/result.h"
#include "foundation/text.h"
#include "foundation/log.h"
#include "i18n/language.h"
#include "kicad/api_client.h"
#include "kicad/project_resolution.h"
#include "service/config.h"
#include "ui/report.h"

namespace grix {

namespace {

int endWith(const Reporter& reporter, const std::string& text, int kind) {
  finish(reporter, text, kind);
  return 1;
}

// Without KiCad's socket the program was not started by KiCad's API: the one
// localised message of the mode says how to enable it.
int apiDisabled(const Reporter& reporter, const StringTable& strings) {
  return endWith(reporter, strings.get("api_disabled"), kError);
}

// --- discovery: what KiCad says, and the project it belongs to ------------

// KiCad's answer about the open schematic, and how saving it went.
struct KiCadAnswer {
  OpenDocuments open;
  std::optional<SaveOutcome> save;  // only when KiCad named a document
};

// Connects, asks for the open schematic, has KiCad save it and hangs up.  The
// failure is the one line the user sees.
Result<KiCadAnswer> askKiCad(const std::string& address, const std::string& token) {
  Result<uint32_t> socket = connectKiCad(address);
  if (!socket) return Error{socket.error()};
  Result<OpenDocuments> open = getOpenDocuments(*socket, token, kRetryDelaysMs);
  if (!open) {
    closeKiCad(*socket);
    return Error{"IPC failed: " + open.error()};
  }
  KiCadAnswer answer{std::move(*open), std::nullopt};
  const std::string& specifier = answer.open.document.specifier;
  if (!specifier.empty()) answer.save = saveDocument(*socket, token, specifier);
  closeKiCad(*socket);
  return answer;
}

// The project of the open schematic, from what KiCad said and gave.
Resolution resolve(const OpenDocument& document) {
  return resolveProject({.fileName = document.fileName,
                         .projectName = document.projectName,
                         .projectPath = document.projectPath,
                         .kiprjmod = envStr("KIPRJMOD"),
                         .exePath = ownExePath()});
}

// --- narration ---------------------------------------------------------------

// One line per repeated request, with the delay askKiCad gave it.
void narrateRetries(std::ostringstream& report, const std::vector<int>& retried) {
  for (size_t i = 0; i < retried.size() && i < kRetryDelaysMs.size(); ++i)
    report << "GetOpenDocuments status=" << retried[i] << " (" << statusName(retried[i])
           << ") - asked again after " << kRetryDelaysMs[i] << " ms\n";
  if (!retried.empty()) report << "\n";
}

void narrateSave(std::ostringstream& report, const SaveOutcome& save) {
  if (save.status == -1) {
    report << "SaveDocument: transport error - " << save.message << "\n\n";
    return;
  }
  report << "SaveDocument: status=" << save.status;
  if (save.saved()) report << "  (saved)";
  if (save.status == kAsUnhandled) report << "  (AS_UNHANDLED - eeschema has no handler)";
  report << "\n";
  if (!save.message.empty()) report << "  " << save.message << "\n";
  report << "\n";
}

void narrateKiCad(std::ostringstream& report, const KiCadAnswer& answer) {
  narrateRetries(report, answer.open.retried);
  if (answer.save) narrateSave(report, *answer.save);
  const std::string& fileName = answer.open.document.fileName;
  report << "KiCad reports open schematic:\n  " << (fileName.empty() ? "(none)" : fileName)
         << "\n\n";
}

// The end of a report where KiCad named no schematic.
void narrateNothingOpen(std::ostringstream& report, const OpenDocuments& open) {
  report << "GetOpenDocuments status=" << open.status << "\n";
  // KiCad's own reason for a refusal (a wrong token, say) tells the user
  // more than the status number.
  if (open.status != kAsOk && !open.errorMessage.empty())
    report << "  " << open.errorMessage << "\n";
  if (open.status == kAsBusy) {
    report << "KiCad stayed busy (AS_BUSY) - finish or close what is open in KiCad, then click again.";
  } else if (open.status == kAsNotReady) {
    report << "KiCad was not ready (AS_NOT_READY) - wait until it has loaded the project, then "
              "click again.";
  } else {
    report << "No schematic is open, so there is nothing to submit.";
  }
}

void narrateFolder(std::ostringstream& report, const char* title, const FolderProject& look) {
  report << title << "\n  " << look.folder << "\n";
  if (look.look == FolderLook::kNoFolder) report << "  (no such folder)\n";
  if (look.look == FolderLook::kNoProject) report << "  (holds no " << look.stem << ".kicad_pro)\n";
  report << "\n";
}

void narrateSettings(std::ostringstream& report, const Resolution& found) {
  report << "KiCad data version: "
         << (found.dataVersion.empty() ? "(undetermined)" : found.dataVersion) << "\n"
         << "settings: " << (found.settingsPath.empty() ? "(unresolved)" : found.settingsPath)
         << "\n\n";
  if (!found.settingsRead) return;
  const std::vector<std::string>& projects = found.openProjects;
  report << "open_projects (" << projects.size() << "):\n";
  for (size_t i = 0; i < projects.size(); ++i) report << "  [" << i << "] " << projects[i] << "\n";
  report << "\n";
}

// The report lines of the resolution, in the order it looked; the kind to
// end the run with when no project came of it, 0 when one did.
int narrateResolution(std::ostringstream& report, const Resolution& found,
                      const std::string& fileName) {
  if (found.lookedAtDocument) narrateFolder(report, "KiCad's project for this document:", found.document);
  if (found.lookedAtKiprjmod) narrateFolder(report, "KiCad's project folder (KIPRJMOD):", found.kiprjmod);
  if (found.lookedAtSettings) {
    narrateSettings(report, found);
    if (!found.settingsRead) {
      report << "Could not read kicad.json - cannot resolve the project directory.";
      return kError;
    }
  }
  if (found.choice.by == ChosenBy::kOnlyOneOpen)
    report << "(stem did not match; only one project open, using it)\n\n";
  if (!found.choice.found()) {
    report << "Could not match '" << fileName << "' to an open project.\n"
           << "The user would be asked to pick the project here.";
    return kWarning;
  }
  const std::string& project = found.choice.projectFile;
  report << "RESOLVED\n"
         << "  .kicad_pro : " << project << "\n"
         << "  project dir: " << dirName(project) << "\n\n";
  return 0;
}

}  // namespace

int defaultMode(const Reporter& reporter) {
  std::ostringstream report;
  logLine("started");
  std::string address = envStr("KICAD_API_SOCKET");
  std::string token = envStr("KICAD_API_TOKEN");
  // grix.json and the string table of its language, read once for every
  // window of the run; a missing grix.json is reported once the archive is
  // written, so that it can still be uploaded by hand.
  const Result<Config> config = loadConfig();
  const StringTable strings = loadStrings(config ? config->lang : "");
  if (address.empty()) return apiDisabled(reporter, strings);

  Result<KiCadAnswer> kicad = askKiCad(address, token);
  if (!kicad) return endWith(reporter, kicad.error(), kError);
  narrateKiCad(report, *kicad);
  const std::string& fileName = kicad->open.document.fileName;
  if (kicad->open.status != kAsOk || fileName.empty()) {
    narrateNothingOpen(report, kicad->open);
    return endWith(reporter, report.str(), kError);
  }

  Resolution found = resolve(kicad->open.document);
  if (int kind = narrateResolution(report, found, fileName))
    return endWith(reporter, report.str(), kind);

  const std::string& project = found.choice.projectFile;
  std::optional<PackingWindow> window(std::in_place, reporter, strings, stemOf(project));
  Result<Packed> packed = packStage(dirName(project), fileName, stemOf(project), report);
  window.reset();
  if (!packed) {
    return endWith(reporter, report.str(), kError);
  }
  const bool saved = kicad->save && kicad->save->saved();
  if (std::optional<int> stop = stopBeforeSending(reporter, strings, saved, *packed, report)) {
    finish(reporter, report.str(), *stop);
    return 0;
  }
  return submitArchive(reporter, config, strings, packed->archive, report);
}

}  // namespace grix
