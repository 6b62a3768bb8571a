// Between the written archive and the first byte sent: KiCad 9 and 10 do not
// save a schematic for a plugin, so unless KiCad confirmed the save, the
// user learns that the sheets go as they are on disk (with the time of the
// newest one) and can stop there.  KiCad's window titles, when they can be
// read and show no "*", spare the question.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "driver/modes.h"
#include "i18n/language.h"
#include "service/config.h"
#include "ui/save_question.h"

namespace grix {

namespace {

// The schematic files below the project folder: the sheets that were packed,
// as far as they are the project's own.
std::vector<std::string> sheetsIn(const std::string& projectDir) {
  namespace fs = std::filesystem;
  std::vector<std::string> sheets;
  std::error_code ec;
  fs::recursive_directory_iterator it(projectDir, fs::directory_options::skip_permission_denied,
                                      ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it.depth() > 4) it.disable_recursion_pending();
    if (it->path().extension() == ".kicad_sch") sheets.push_back(it->path().string());
  }
  return sheets;
}

}  // namespace

std::optional<int> stopBeforeSending(const Reporter& reporter, bool saved,
                                     const std::string& projectDir, std::ostringstream& report) {
  if (saved) return std::nullopt;
  std::vector<std::string> sheets = sheetsIn(projectDir);
  UnsavedEdits edits = unsavedEditsInKiCad(sheets);
  report << "unsaved edits in KiCad's window titles: "
         << (edits == UnsavedEdits::kNone   ? "none"
             : edits == UnsavedEdits::kSome ? "some (\"*\")"
                                            : "not known")
         << "\n";
  if (!mustAskBeforeSending(saved, edits)) return std::nullopt;

  Config config = loadConfig();
  StringTable strings = loadStrings(config.ok ? config.lang : "");
  std::time_t newest = newestModification(sheets).value_or(0);
  Result<bool> send = askSendAsSaved(reporter.dialogs, strings, edits, newest);
  if (!send) {
    report << "\nNot sent: KiCad did not save the schematic and no window could ask\n"
              "whether to send the sheets as they are on disk.\n";
    return kWarning;
  }
  if (!*send) {
    report << "\nStopped - nothing was sent (the sheets on disk were not wanted).\n";
    return kInfo;
  }
  report << "sent as saved on disk, as the user chose\n";
  return std::nullopt;
}

}  // namespace grix
