// Between the written archive and the first byte sent, the user learns what
// the archive does not hold and may stop there.  KiCad 9 and 10 do not save
// a schematic for a plugin, so unless KiCad confirmed the save, the sheets go
// as they are on disk (with the time of the newest one); KiCad's window
// titles, when they can be read and show no "*", spare that part.  Sheets
// that the schematic references but that do not travel are always named.
#include <string>
#include <vector>

#include "driver/default_mode_saved.h"
#include "ui/save_question.h"

namespace grix {

namespace {

// The packed schematics: the members read from .kicad_sch files.
std::vector<std::string> packedSheets(const Listing& listing) {
  std::vector<std::string> sheets;
  for (const ZipEntry& m : listing.members) {
    const std::string& p = m.diskPath;
    if (p.size() > 10 && p.compare(p.size() - 10, 10, ".kicad_sch") == 0) sheets.push_back(p);
  }
  return sheets;
}

const char* editsText(UnsavedEdits edits) {
  switch (edits) {
    case UnsavedEdits::kNone:
      return "none";
    case UnsavedEdits::kSome:
      return "some (\"*\")";
    case UnsavedEdits::kUnknown:
      break;
  }
  return "not known";
}

}  // namespace

std::optional<int> stopBeforeSending(const Reporter& reporter, const StringTable& strings,
                                     bool saved, const Packed& packed, std::ostringstream& report) {
  SendCheck check;
  check.notSent = notSentLines(packed.listing);
  std::vector<std::string> sheets = packedSheets(packed.listing);
  if (!saved) {
    check.edits = unsavedEditsInKiCad(sheets);
    report << "unsaved edits in KiCad's window titles: " << editsText(check.edits) << "\n";
    check.unsaved = mustAskBeforeSending(saved, check.edits);
    check.newest = newestModification(sheets).value_or(0);
  }
  if (!check.needsAsking()) return std::nullopt;

  Result<bool> send = askBeforeSending(reporter.dialogs, strings, check);
  if (!send) {
    report << "\nNot sent: no window could ask whether to send "
           << (check.unsaved ? "the sheets as they are on disk" : "without the sheets left out")
           << ".\n";
    return kWarning;
  }
  if (!*send) {
    report << "\nStopped - nothing was sent (the user chose not to send "
           << (check.unsaved ? "the sheets as they are on disk" : "without the sheets left out")
           << ").\n";
    return kInfo;
  }
  report << (check.unsaved ? "sent as saved on disk, as the user chose\n"
                           : "sent without the sheets left out, as the user chose\n");
  return std::nullopt;
}

}  // namespace grix
