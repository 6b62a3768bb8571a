// Telling the truth about saving.  KiCad 9 and 10 refuse a plugin's request
// to save a schematic, so what is sent is what is on disk.  When KiCad did not
// confirm a save, the user is asked before anything is sent, unless KiCad's
// own window titles show that nothing is unsaved.
#pragma once
#include <ctime>
#include <string>
#include <vector>

#include "foundation/result.h"
#include "i18n/string_table.h"
#include "ui/dialogs.h"

namespace grix {

// What the window titles of KiCad say about edits not on disk.
enum class UnsavedEdits {
  kNone,     // a window names one of the sheets and none starts with "*"
  kSome,     // a window title starts with "*"
  kUnknown,  // no window of KiCad names a sheet (no display, Wayland, ...)
};

// The verdict on `titles` (KiCad's window titles) for the sheets at
// `sheetPaths`: a title names a sheet when it begins with the sheet's file
// stem and a blank (or ends there).
UnsavedEdits judgeTitles(const std::vector<std::string>& titles,
                         const std::vector<std::string>& sheetPaths);

// judgeTitles of the titles of the windows of this process's ancestors;
// kUnknown when they cannot be read.
UnsavedEdits unsavedEditsInKiCad(const std::vector<std::string>& sheetPaths);

// The latest modification time of the files at `paths`; an error when none
// of them can be read.
Result<std::time_t> newestModification(const std::vector<std::string>& paths);

// True when the user must be asked: KiCad did not confirm the save and the
// titles do not show that nothing is unsaved.
bool mustAskBeforeSending(bool saved, UnsavedEdits edits);

// The question's text: "not_saved" with the newest sheet's local time
// ("YYYY-MM-DD HH:MM"), "unsaved_shown" when KiCad shows unsaved edits, and
// "send_question", a blank line apart.
std::string sendAsSavedText(const StringTable& strings, UnsavedEdits edits, std::time_t newest);

// Asks whether to send the sheets as saved on disk: true to send, false to
// stop.  An error when no back-end could ask.
Result<bool> askSendAsSaved(Dialogs& dialogs, const StringTable& strings, UnsavedEdits edits,
                            std::time_t newest);

}  // namespace grix
