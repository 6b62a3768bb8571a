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

// What the user learns before anything is sent, and may stop at.
struct SendCheck {
  bool unsaved = false;      // KiCad did not confirm the save, the titles do not clear it
  UnsavedEdits edits = UnsavedEdits::kUnknown;
  std::time_t newest = 0;    // the newest sheet's modification time
  std::vector<std::string> notSent;  // referenced sheets that do not travel, one line each
  bool needsAsking() const { return unsaved || !notSent.empty(); }
};

// The question's text, its parts a blank line apart: when `unsaved`,
// "not_saved" with the newest sheet's local time ("YYYY-MM-DD HH:MM") and
// "unsaved_shown" when KiCad shows unsaved edits; when sheets are not sent,
// "sheets_not_sent" with their count and one "  line" each for the first
// kListedSheets, then "  " + "sheets_more" with the count of the others; then
// "send_question" when `unsaved`, else "send_without".
constexpr size_t kListedSheets = 5;
std::string beforeSendingText(const StringTable& strings, const SendCheck& check);

// Asks whether to send: true to send, false to stop.  The button that goes
// on is "send_as_saved" when `unsaved`, else "send".  An error when no
// back-end could ask.
Result<bool> askBeforeSending(Dialogs& dialogs, const StringTable& strings,
                              const SendCheck& check);

}  // namespace grix
