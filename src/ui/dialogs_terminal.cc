// The terminal back-end, for a person who runs grix in a terminal without a
// display (or whose window programs all failed): the form is two prompts,
// a question one prompt, a message a few lines.  Usable only when standard
// input is a terminal; KiCad starts grix with /dev/null there.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "ui/dialogs.h"

namespace grix {

namespace {

// One answer from standard input: at most 511 bytes; the rest of a longer
// line stays unread for the next prompt.  False at end of input or on error.
bool readAnswer(const std::string& prompt, std::string& answer) {
  std::printf("%s", prompt.c_str());
  std::fflush(stdout);
  char line[512];
  if (std::fgets(line, sizeof line, stdin) == nullptr) return false;
  answer = line;
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  return true;
}

class Terminal : public Dialogs {
 public:
  std::string name() const override { return "terminal"; }
  bool usable() override { return isatty(STDIN_FILENO) != 0; }

  Result<void> message(MessageKind, const std::string&, const std::string& text) override {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    return {};
  }

  Result<FormAnswers> form(const FormRequest& request) override {
    std::printf("\n%s\n\n%s\n\n", request.title.c_str(), request.text.c_str());
    if (!request.current.empty()) std::printf("Current address: %s\n", request.current.c_str());
    FormAnswers answers;
    if (!readAnswer(request.firstLabel + ": ", answers.first) ||
        !readAnswer(request.secondLabel + ": ", answers.second)) {
      return FormAnswers{true, "", ""};
    }
    return answers;
  }

  Result<bool> question(const QuestionRequest& request) override {
    std::printf("\n%s\n\n", request.text.c_str());
    std::string answer;
    if (!readAnswer(request.yesLabel + "? [y/N] ", answer)) return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y' || answer == request.yesLabel);
  }

  void note(const std::string& text) override {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  }
};

}  // namespace

std::unique_ptr<Dialogs> terminalDialogs() { return std::make_unique<Terminal>(); }

}  // namespace grix
