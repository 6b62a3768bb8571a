// The settings form.  The address is accepted only when both answers are
// byte-for-byte equal, not empty and hold "@"; nothing is trimmed, so blanks
// typed around an address make it a different address.  A refusal is never
// silent: the user reads why (the two differ, nothing was typed, no "@").
#include "ui/settings_form.h"

#include <string>

#include "foundation/places.h"
#include "foundation/product.h"

namespace grix {

namespace {

// The maker's notice at the end of the banner line.
constexpr const char* kLegalNotice = "\xC2\xA9 Quorvane. All rights reserved.";

const char* refusalKey(Answers verdict) {
  switch (verdict) {
    case Answers::kMismatch: return "email_mismatch";
    case Answers::kNoAt: return "email_invalid";
    default: return "email_empty";
  }
}

}  // namespace

std::string settingsText(const StringTable& strings, const std::string& cdaLink,
                         const std::string& learnLink) {
  const std::string gap = "\n\n";
  return strings.get("heading") + gap + strings.get("intro") + gap +
         strings.format("offsite", kServiceHost) + gap + strings.get("save_first") + gap +
         strings.get("cda_link") + ":\n" + cdaLink + gap + strings.get("learn_link") + ":\n" +
         learnLink + gap + strings.format("linux_settings_hint", ownExePath() + " --settings") +
         gap + kProductName + " " + kVersion + "  " + kLegalNotice;
}

Answers judgeAnswers(const std::string& first, const std::string& second) {
  if (first != second) return Answers::kMismatch;
  if (first.empty()) return Answers::kEmpty;
  if (first.find('@') == std::string::npos) return Answers::kNoAt;
  return Answers::kAccepted;
}

std::string refusalReason(Answers verdict) {
  switch (verdict) {
    case Answers::kMismatch: return "the two entries differ";
    case Answers::kEmpty: return "nothing was typed";
    case Answers::kNoAt: return "no @ in it";
    case Answers::kAccepted: break;
  }
  return "";
}

Result<SettingsOutcome> showSettings(Dialogs& dialogs, const StringTable& strings,
                                     const std::string& cdaLink, const std::string& learnLink,
                                     const std::string& titleArgument, const std::string& okKey,
                                     const std::string& current) {
  FormRequest request{strings.format("title", titleArgument),
                settingsText(strings, cdaLink, learnLink),
                strings.get("email"),
                strings.get("confirm_email"),
                strings.get(okKey),
                strings.get("cancel"),
                current};
  Result<FormAnswers> answers = dialogs.form(request);
  if (!answers) {
    return Error{"No email is stored yet. Run `grix --settings` in a terminal once to set it."};
  }
  SettingsOutcome outcome;
  if (answers->cancelled) return outcome;
  outcome.verdict = judgeAnswers(answers->first, answers->second);
  if (outcome.verdict == Answers::kAccepted) {
    outcome.kind = SettingsOutcome::kAccepted;
    outcome.email = answers->first;
    return outcome;
  }
  outcome.kind = SettingsOutcome::kRefused;
  Result<void> shown = dialogs.message(MessageKind::kWarning, "Quorvane",
                                       strings.get(refusalKey(outcome.verdict)));
  (void)shown;  // the caller logs the refusal either way
  return outcome;
}

}  // namespace grix
