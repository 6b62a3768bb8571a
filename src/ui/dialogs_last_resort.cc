// The end of the chain: what still reaches a user when no window program
// works and there is no terminal to ask in.  A desktop notification is seen
// on most desktops (KiCad swallows standard error); standard error comes last
// and never fails, for a person at a shell.  Neither can ask anything.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "foundation/subprocess.h"
#include "ui/dialog_program.h"
#include "ui/dialog_text.h"
#include "ui/dialogs.h"

namespace grix {

namespace {

// Notification bodies may carry a little markup; escape it so they read as
// written.
std::string bodyText(const std::string& text) {
  std::string out;
  for (char c : capForWindow(text, 20)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

class Notification : public Dialogs {
 public:
  explicit Notification(std::vector<std::string> command) : command_(std::move(command)) {}
  std::string name() const override { return "notification"; }
  bool canAsk() const override { return false; }

  bool usable() override {
    return available_.get([&] { return haveProg(command_[0].c_str()); });
  }

  Result<void> message(MessageKind kind, const std::string& title,
                       const std::string& text) override {
    std::vector<std::string> argv = command_;
    argv.insert(argv.end(), {"--app-name=Grix",
                             kind == MessageKind::kInfo ? "--urgency=normal" : "--urgency=critical",
                             title, bodyText(text)});
    std::string ignored;
    // notify-send says 1 when no notification server took the message.
    Result<int> r = runDialogProgram(argv, ignored, 0);
    if (!r) return Error{r.error()};
    return {};
  }

 private:
  std::vector<std::string> command_;
  Availability available_;
};

class StandardError : public Dialogs {
 public:
  std::string name() const override { return "standard error"; }
  bool usable() override { return true; }
  bool canAsk() const override { return false; }

  Result<void> message(MessageKind, const std::string&, const std::string& text) override {
    std::fprintf(stderr, "Quorvane: %s\n", text.c_str());
    return {};
  }
};

}  // namespace

std::unique_ptr<Dialogs> notificationDialogs(std::vector<std::string> command) {
  return std::make_unique<Notification>(std::move(command));
}

std::unique_ptr<Dialogs> standardErrorDialogs() { return std::make_unique<StandardError>(); }

}  // namespace grix
