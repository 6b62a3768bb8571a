// kdialog, for KDE desktops that have neither zenity nor Python's Gtk.  It
// has no two-field form, so the form is two input boxes in a row: the text
// with the first label, then the second label; Return sends each.  Its boxes
// do not wrap their text, so the text is wrapped here; a text that Qt would
// take for rich text (it holds "<" or "&") is handed over as rich text with
// its characters escaped, so that it reads as written.
#include <string>
#include <utility>
#include <vector>

#include "foundation/subprocess.h"
#include "ui/dialog_program.h"
#include "ui/dialog_text.h"
#include "ui/dialogs.h"

namespace grix {

namespace {

constexpr std::size_t kColumns = 72;
// kdialog answers 1 for "no" and 2 for Escape or closing the window.
constexpr int kLastAnswer = 2;

std::string plainForQt(const std::string& text) {
  if (text.find_first_of("<&") == std::string::npos) return text;
  std::string out = "<qt>";
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\n': out += "<br>"; break;
      case ' ': out += (i + 1 < text.size() && text[i + 1] == ' ') ? "&nbsp;" : " "; break;
      default: out += c;
    }
  }
  return out + "</qt>";
}

class Kdialog : public Dialogs {
 public:
  explicit Kdialog(std::vector<std::string> command) : command_(std::move(command)) {}

  std::string name() const override { return "kdialog"; }

  bool usable() override {
    return available_.get([&] { return haveProg(command_[0].c_str()); });
  }

  Result<void> message(MessageKind kind, const std::string& title,
                       const std::string& text) override {
    std::vector<std::string> argv = command_;
    argv.push_back("--title");
    argv.push_back(title);
    argv.push_back(kind == MessageKind::kError  ? "--error"
                   : kind == MessageKind::kInfo ? "--msgbox"
                                                : "--sorry");
    argv.push_back(plainForQt(capForWindow(text)));
    std::string ignored;
    Result<int> r = runDialogProgram(argv, ignored, kLastAnswer);
    if (!r) return Error{r.error()};
    return {};
  }

  Result<FormAnswers> form(const FormRequest& request) override {
    FormAnswers answers;
    Result<bool> first = ask(request, wrapText(request.text, kColumns) + "\n\n" + request.firstLabel,
                             answers.first);
    if (!first) return Error{first.error()};
    if (*first) {
      Result<bool> second = ask(request, request.secondLabel, answers.second);
      if (!second) return Error{second.error()};
      if (*second) return answers;
    }
    return FormAnswers{true, "", ""};
  }

  Result<bool> question(const QuestionRequest& request) override {
    std::vector<std::string> argv = command_;
    argv.insert(argv.end(), {"--title", request.title, "--yes-label", request.yesLabel, "--no-label",
                             request.noLabel, "--yesno", plainForQt(wrapText(request.text, kColumns))});
    std::string ignored;
    Result<int> r = runDialogProgram(argv, ignored, kLastAnswer);
    if (!r) return Error{r.error()};
    return *r == 0;
  }

 private:
  // One input box; true with `answer` set when confirmed, false when
  // cancelled.
  Result<bool> ask(const FormRequest& request, const std::string& text, std::string& answer) {
    std::vector<std::string> argv = command_;
    argv.insert(argv.end(), {"--title", request.title, "--ok-label", request.okLabel, "--cancel-label",
                             request.cancelLabel, "--inputbox", plainForQt(text), ""});
    std::string output;
    Result<int> r = runDialogProgram(argv, output, kLastAnswer);
    if (!r) return Error{r.error()};
    if (*r != 0) return false;
    std::string rest;
    splitFormOutput(output, '\0', answer, rest);
    return true;
  }

  std::vector<std::string> command_;
  Availability available_;
};

}  // namespace

std::unique_ptr<Dialogs> kdialogDialogs(std::vector<std::string> command) {
  return std::make_unique<Kdialog>(std::move(command));
}

}  // namespace grix
