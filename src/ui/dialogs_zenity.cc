// zenity and grix's own Gtk script speak the same command line (the script
// understands the part of zenity's that grix uses), so one class drives both.
// What only zenity needs lives here too: its texts are escaped (it reads
// markup and undoes backslash escapes), and the form's text is wrapped by us,
// since zenity's form shows every paragraph as one unbroken line however wide
// the screen.  The form's answers come back split by the unit separator
// (0x1F), a byte no address holds, so an address with "|" survives.
#include <string>
#include <utility>
#include <vector>

#include "foundation/subprocess.h"
#include "ui/dialog_program.h"
#include "ui/dialog_text.h"
#include "ui/dialogs.h"

namespace grix {

namespace {

constexpr char kSeparator = '\x1f';
// Columns of the form's and the question's text: about 650 px of zenity's
// bold text, so that the window keeps its buttons on a 1366x768 screen.
constexpr std::size_t kFormColumns = 72;

class ZenityStyle : public Dialogs {
 public:
  ZenityStyle(std::string name, std::vector<std::string> command, bool isZenity)
      : name_(std::move(name)), command_(std::move(command)), zenity_(isZenity) {}

  std::string name() const override { return name_; }

  bool usable() override {
    return available_.get([&] { return zenity_ ? haveProg(command_[0].c_str()) : pythonHasGtk(); });
  }

  Result<void> message(MessageKind kind, const std::string& title,
                       const std::string& text) override {
    std::vector<std::string> argv = command_;
    argv.push_back(kind == MessageKind::kError  ? "--error"
                   : kind == MessageKind::kInfo ? "--info"
                                                : "--warning");
    argv.push_back("--title=" + title);
    // Wrapped by the window itself: a message is shown as it was written.
    argv.push_back("--text");
    argv.push_back(shown(capForWindow(text)));
    std::string ignored;
    Result<int> r = runDialogProgram(argv, ignored);
    if (!r) return Error{r.error()};
    return {};
  }

  Result<FormAnswers> form(const FormRequest& request) override {
    std::vector<std::string> argv = command_;
    argv.push_back("--forms");
    argv.push_back("--title=" + request.title);
    argv.push_back("--text=" + shown(zenity_ ? wrapText(request.text, kFormColumns) : request.text));
    argv.push_back("--add-entry=" + request.firstLabel);
    argv.push_back("--add-entry=" + request.secondLabel);
    argv.push_back("--ok-label=" + request.okLabel);
    argv.push_back("--cancel-label=" + request.cancelLabel);
    argv.push_back(std::string("--separator=") + kSeparator);
    std::string output;
    Result<int> r = runDialogProgram(argv, output);
    if (!r) return Error{r.error()};
    FormAnswers answers;
    if (*r == 1) {
      answers.cancelled = true;
      return answers;
    }
    splitFormOutput(output, kSeparator, answers.first, answers.second);
    return answers;
  }

  Result<bool> question(const QuestionRequest& request) override {
    std::vector<std::string> argv = command_;
    argv.push_back("--question");
    argv.push_back("--title=" + request.title);
    argv.push_back("--no-wrap");
    argv.push_back("--text=" + shown(wrapText(request.text, kFormColumns)));
    argv.push_back("--ok-label=" + request.yesLabel);
    argv.push_back("--cancel-label=" + request.noLabel);
    std::string ignored;
    Result<int> r = runDialogProgram(argv, ignored);
    if (!r) return Error{r.error()};
    return *r == 0;
  }

  Result<ProgressWindow> progress(const std::string& title, const std::string& text) override {
    std::vector<std::string> argv = command_;
    for (const char* option : {"--progress", "--pulsate", "--no-cancel", "--auto-close"}) {
      argv.push_back(option);
    }
    argv.push_back("--title=" + title);
    argv.push_back("--text=" + shown(text));
    ProgressWindow window;
    window.pid = startBackgroundFed(argv, window.input);
    if (window.pid < 0) return Error{"could not be started"};
    return window;
  }

 private:
  std::string shown(const std::string& text) const { return zenity_ ? zenityEscaped(text) : text; }

  static bool pythonHasGtk() {
    std::string ignored;
    return runCapture({"python3", "-c",
                       "import gi; gi.require_version(\"Gtk\", \"3.0\"); from gi.repository import Gtk"},
                      "", ignored, false) == 0;
  }

  std::string name_;
  std::vector<std::string> command_;
  bool zenity_;
  Availability available_;
};

}  // namespace

std::unique_ptr<Dialogs> zenityDialogs(std::vector<std::string> command) {
  return std::make_unique<ZenityStyle>("zenity", std::move(command), true);
}

std::unique_ptr<Dialogs> scriptDialogs(std::vector<std::string> command) {
  if (command.empty()) command = {"python3", "-c", std::string(kDialogScript, kDialogScriptSize)};
  return std::make_unique<ZenityStyle>("script", std::move(command), false);
}

}  // namespace grix
