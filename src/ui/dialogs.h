// The user's windows.  A Dialogs shows a message of a kind, asks a question,
// shows the two-field form and a progress window.  The driver chooses one
// chain of back-ends once per run (chooseDialogs) and passes it down: zenity,
// grix's own Gtk script, kdialog, the terminal, a desktop notification, and
// standard error as the end of the line.  A back-end that fails (an exit code
// that is none of its answers, such as zenity's 255; a program that cannot be
// started; a signal) hands the same dialog to the next one and is not tried
// again in this run; only the user cancels.  A missing program is skipped.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/result.h"
#include "ui/progress.h"

namespace grix {

// The Python source of the Gtk dialog script (src/ui/dialog_script.py),
// embedded by the build.
extern const char kDialogScript[];
extern const std::size_t kDialogScriptSize;

enum class MessageKind { kInfo, kWarning, kError };

// The two-field form (the e-mail address twice).
struct FormRequest {
  std::string title, text, firstLabel, secondLabel, okLabel, cancelLabel;
  std::string current;  // the address stored so far, named by the terminal form
};

// What the user did with the form.
struct FormAnswers {
  bool cancelled = false;     // cancelled or closed; the answers are then empty
  std::string first, second;  // the two entries exactly as typed
};

// A yes/no question; `yesLabel` goes on the button that goes on.
struct QuestionRequest {
  std::string title, text, yesLabel, noLabel;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A short name for the log: "zenity", "script", "kdialog", "terminal",
  // "notification", "standard error", "dialogs".
  virtual std::string name() const = 0;

  // Whether this back-end can be tried at all here (a display and its
  // program, or a terminal).  May start a probe the first time.
  virtual bool usable() = 0;

  // Whether it can ask at all (a form, a question) or only show.
  virtual bool canAsk() const { return true; }

  // Shows `text`; returns once the user has closed it.  An error says why the
  // user did not get to see it.
  virtual Result<void> message(MessageKind kind, const std::string& title,
                               const std::string& text) = 0;

  // Asks the form.  An error when this back-end cannot ask or failed.
  virtual Result<FormAnswers> form(const FormRequest& request);

  // True when the user chose `yesLabel`; false for the other button, Escape
  // or closing.  An error when this back-end cannot ask or failed.
  virtual Result<bool> question(const QuestionRequest& request);

  // Starts a progress window and returns at once; a window of none where a
  // back-end has no such window.  An error when it could not be started.
  virtual Result<ProgressWindow> progress(const std::string& title, const std::string& text);

  // A line for a person at a terminal (what a terminal form confirms); a
  // window back-end shows nothing.
  virtual void note(const std::string& text);
};

// The chain of a run: WAYLAND_DISPLAY or DISPLAY (set at all) enables the
// window back-ends; standard input a terminal enables the terminal.  Each
// hand-over is told to `noteFailure` as "dialog <name> failed: <why>; trying
// <next>" so that the driver can log it.
std::unique_ptr<Dialogs> chooseDialogs(std::function<void(const std::string&)> noteFailure);

// A chain over given back-ends, in order of preference (tests build theirs).
std::unique_ptr<Dialogs> chainOf(std::vector<std::unique_ptr<Dialogs>> backends,
                                 std::function<void(const std::string&)> noteFailure);

// The back-ends, each on its own.  `command` is the program's leading words.
std::unique_ptr<Dialogs> zenityDialogs(std::vector<std::string> command = {"zenity"});
std::unique_ptr<Dialogs> scriptDialogs(std::vector<std::string> command = {});
std::unique_ptr<Dialogs> kdialogDialogs(std::vector<std::string> command = {"kdialog"});
std::unique_ptr<Dialogs> terminalDialogs();
std::unique_ptr<Dialogs> notificationDialogs(std::vector<std::string> command = {"notify-send"});
std::unique_ptr<Dialogs> standardErrorDialogs();

}  // namespace grix
