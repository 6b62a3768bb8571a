// The settings form: asks for the e-mail address twice, through the run's
// dialogs, and accepts it when both answers match, are not empty and hold
// "@"; a refused address is shown with the reason.
#pragma once
#include <string>

#include "foundation/result.h"
#include "i18n/string_table.h"
#include "ui/dialogs.h"

namespace grix {

// The form's explanatory text: heading, intro, offsite, save_first, the two
// labelled links, the --settings hint and the product banner, "\n\n" apart.
std::string settingsText(const StringTable& strings, const std::string& cdaLink,
                         const std::string& learnLink);

// The verdict on two answers: they differ (byte for byte), or are equal but
// empty, or without "@", or acceptable.
enum class Answers { kAccepted, kMismatch, kEmpty, kNoAt };
Answers judgeAnswers(const std::string& first, const std::string& second);

// A refusal in plain English for the log: "the two entries differ", "nothing
// was typed", "no @ in it"; "" for kAccepted.
std::string refusalReason(Answers verdict);

// What became of the form: accepted (the address in `email`), cancelled by
// the user, or refused (a warning with the reason has been shown).
struct SettingsOutcome {
  enum Kind { kAccepted, kCancelled, kRefused } kind = kCancelled;
  Answers verdict = Answers::kEmpty;  // for kAccepted and kRefused
  std::string email;                  // for kAccepted
};

// Shows the form titled by "title" with `titleArgument`, its confirming
// button labelled by the table's `okKey` ("send" or "save").  `current` is
// the address stored so far (named in the terminal).  An error, the text
// "No email is stored yet. Run `grix --settings` in a terminal once to set
// it.", when no back-end could ask.
Result<SettingsOutcome> showSettings(Dialogs& dialogs, const StringTable& strings,
                                     const std::string& cdaLink, const std::string& learnLink,
                                     const std::string& titleArgument, const std::string& okKey,
                                     const std::string& current);

}  // namespace grix
