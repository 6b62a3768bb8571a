// The settings form.  The same texts are shown two ways: as a zenity-style
// form through the dialog back-end when there is a display, else as two
// prompts in the terminal.  Either way the address is accepted only when both
// answers are byte-for-byte equal, not empty and hold "@"; nothing is trimmed,
// so blanks typed around an address make it a different address.  A run with
// neither a display nor a terminal cannot ask at all and says so through
// finish, naming the command that asks in a terminal.
#include "ui/settings_form.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "foundation/places.h"
#include "foundation/text.h"
#include "foundation/product.h"
#include "foundation/subprocess.h"
#include "foundation/product.h"
#include "ui/dialog.h"
#include "ui/report.h"

namespace grix {

namespace {

// The maker's notice at the end of the banner line.
constexpr const char* kLegalNotice = "\xC2\xA9 Quorvane. All rights reserved.";

std::string withoutLineEnds(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Dialog form: the form, then on a mismatch one warning; never asks twice.
bool dialogForm(const std::vector<std::string>& dialog, const StringTable& strings,
                const std::string& title, const std::string& text, std::string& email) {
  std::vector<std::string> argv = dialog;
  argv.push_back("--forms");
  argv.push_back("--title=" + title);
  argv.push_back("--text=" + dialogText(text));
  argv.push_back("--add-entry=" + strings.get("email"));
  argv.push_back("--add-entry=" + strings.get("confirm_email"));
  argv.push_back("--ok-label=" + strings.get("send"));
  argv.push_back("--cancel-label=" + strings.get("cancel"));
  std::string output;
  if (runCapture(argv, "", output, false) != 0) return false;

  std::string first, second;
  splitAnswers(output, first, second);
  switch (judgeAnswers(first, second)) {
    case Answers::kAccepted:
      email = first;
      return true;
    case Answers::kMismatch: {
      std::vector<std::string> warning = dialog;
      warning.push_back("--warning");
      warning.push_back("--title=Quorvane");
      warning.push_back("--text=" + dialogText(strings.get("email_mismatch")));
      std::string ignored;
      runCapture(warning, "", ignored, false);
      return false;
    }
    case Answers::kRejected:
      break;
  }
  return false;
}

// One answer from standard input: at most 511 bytes; the rest of a longer
// line stays unread for the next prompt.  False at end of input or on error.
bool readAnswer(const std::string& label, std::string& answer) {
  std::printf("%s: ", label.c_str());
  std::fflush(stdout);
  char line[512];
  if (std::fgets(line, sizeof line, stdin) == nullptr) return false;
  answer = withoutLineEnds(line);
  return true;
}

bool terminalForm(const StringTable& strings, const std::string& title, const std::string& text,
                  std::string& email) {
  if (!isatty(STDIN_FILENO)) {
    finish("No email is stored yet. Run `grix --settings` in a terminal once to set it.", kError);
    return false;
  }
  std::printf("\n%s\n\n%s\n\n", title.c_str(), text.c_str());
  if (!email.empty()) std::printf("Current address: %s\n", email.c_str());
  std::string first, second;
  if (!readAnswer(strings.get("email"), first)) return false;
  if (!readAnswer(strings.get("confirm_email"), second)) return false;
  switch (judgeAnswers(first, second)) {
    case Answers::kAccepted:
      email = first;
      return true;
    case Answers::kMismatch:
      std::printf("%s\n", strings.get("email_mismatch").c_str());
      std::fflush(stdout);
      return false;
    case Answers::kRejected:
      break;
  }
  return false;
}

}  // namespace

std::string formatOne(std::string text, const std::string& argument) {
  return replaceFirst(std::move(text), "{0}", argument);
}

std::string settingsText(const StringTable& strings, const std::string& cdaLink,
                         const std::string& learnLink) {
  const std::string gap = "\n\n";
  return strings.get("heading") + gap + strings.get("intro") + gap +
         formatOne(strings.get("offsite"), kServiceHost) + gap + strings.get("save_first") + gap +
         strings.get("cda_link") + ":\n" + cdaLink + gap + strings.get("learn_link") + ":\n" +
         learnLink + gap +
         formatOne(strings.get("linux_settings_hint"), ownExePath() + " --settings") + gap +
         kProductName + " " + kVersion + "  " + kLegalNotice;
}

void splitAnswers(const std::string& output, std::string& first, std::string& second) {
  std::string answers = withoutLineEnds(output);
  size_t bar = answers.find('|');
  if (bar == std::string::npos) {
    first = answers;
    second.clear();
    return;
  }
  first = answers.substr(0, bar);
  second = answers.substr(bar + 1);
}

Answers judgeAnswers(const std::string& first, const std::string& second) {
  if (first != second) return Answers::kMismatch;
  if (first.empty() || first.find('@') == std::string::npos) return Answers::kRejected;
  return Answers::kAccepted;
}

bool showSettings(const StringTable& strings, const std::string& cdaLink,
                  const std::string& learnLink, const std::string& titleArgument,
                  std::string& email) {
  std::string title = formatOne(strings.get("title"), titleArgument);
  std::string text = settingsText(strings, cdaLink, learnLink);
  const std::vector<std::string>& dialog = dialogCommand();
  if (!dialog.empty()) return dialogForm(dialog, strings, title, text, email);
  return terminalForm(strings, title, text, email);
}

}  // namespace grix
