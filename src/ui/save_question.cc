// The evidence is read, never guessed: only a title that names one of the
// sheets being sent and shows no "*" (while no other KiCad window shows one)
// counts as "nothing unsaved".  Every other case asks, so a user never gets
// stale sheets without a word; the question names the time of the newest
// sheet on disk, which tells at a glance whether the last edits are in.
#include "ui/save_question.h"

#include <sys/stat.h>

#include <algorithm>

#include "foundation/text.h"
#include "ui/kicad_windows.h"

namespace grix {

UnsavedEdits judgeTitles(const std::vector<std::string>& titles,
                         const std::vector<std::string>& sheetPaths) {
  bool named = false;
  for (const std::string& title : titles) {
    if (!title.empty() && title[0] == '*') return UnsavedEdits::kSome;
    for (const std::string& sheet : sheetPaths) {
      // KiCad's title opens with the sheet's stem: "amp — Schematic Editor",
      // "amp [/power/] — ...".
      std::string stem = stemOf(sheet);
      if (!stem.empty() && title.compare(0, stem.size(), stem) == 0 &&
          (title.size() == stem.size() || title[stem.size()] == ' ')) {
        named = true;
      }
    }
  }
  return named ? UnsavedEdits::kNone : UnsavedEdits::kUnknown;
}

UnsavedEdits unsavedEditsInKiCad(const std::vector<std::string>& sheetPaths) {
  Result<std::vector<std::string>> titles = windowTitlesOf(ancestorPids());
  if (!titles) return UnsavedEdits::kUnknown;
  return judgeTitles(*titles, sheetPaths);
}

Result<std::time_t> newestModification(const std::vector<std::string>& paths) {
  bool any = false;
  std::time_t newest = 0;
  for (const std::string& path : paths) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) continue;
    if (!any || info.st_mtime > newest) newest = info.st_mtime;
    any = true;
  }
  if (!any) return Error{"no sheet could be looked at"};
  return newest;
}

bool mustAskBeforeSending(bool saved, UnsavedEdits edits) {
  return !saved && edits != UnsavedEdits::kNone;
}

std::string beforeSendingText(const StringTable& strings, const SendCheck& check) {
  std::string text;
  if (check.unsaved) {
    char when[32] = "?";
    struct tm local {};
    if (localtime_r(&check.newest, &local) != nullptr) {
      std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
    }
    text = strings.format("not_saved", when);
    if (check.edits == UnsavedEdits::kSome) text += "\n\n" + strings.get("unsaved_shown");
    text += "\n\n";
  }
  if (!check.notSent.empty()) {
    text += strings.format("sheets_not_sent", std::to_string(check.notSent.size()));
    // A window taller than the screen hides its buttons: the rest is in the log.
    const size_t shown = std::min(check.notSent.size(), kListedSheets);
    for (size_t i = 0; i < shown; ++i) text += "\n  " + check.notSent[i];
    if (check.notSent.size() > shown)
      text += "\n  " + strings.format("sheets_more", std::to_string(check.notSent.size() - shown));
    text += "\n\n";
  }
  return text + strings.get(check.unsaved ? "send_question" : "send_without");
}

Result<bool> askBeforeSending(Dialogs& dialogs, const StringTable& strings,
                              const SendCheck& check) {
  QuestionRequest request{"Quorvane", beforeSendingText(strings, check),
                    strings.get(check.unsaved ? "send_as_saved" : "send"),
                    strings.get("dont_send")};
  return dialogs.question(request);
}

}  // namespace grix
