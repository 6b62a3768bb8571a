// The chain of back-ends of one run.  It asks each usable back-end in turn;
// one that fails is told to the driver's note and left out for the rest of
// the run, so a zenity that cannot start in this locale costs one attempt,
// not one per dialog.  Back-ends that can only show (a notification, standard
// error) are passed over for the form and questions without counting as
// failed.
#include <utility>

#include "ui/dialog_program.h"
#include "ui/dialogs.h"

namespace grix {

Result<FormAnswers> Dialogs::form(const FormRequest&) { return Error{name() + " cannot ask"}; }
Result<bool> Dialogs::question(const QuestionRequest&) { return Error{name() + " cannot ask"}; }
Result<ProgressWindow> Dialogs::progress(const std::string&, const std::string&) {
  return ProgressWindow{};
}
void Dialogs::note(const std::string&) {}

namespace {

class Chain : public Dialogs {
 public:
  Chain(std::vector<std::unique_ptr<Dialogs>> backends,
        std::function<void(const std::string&)> noteFailure)
      : backends_(std::move(backends)),
        dead_(backends_.size(), false),
        noteFailure_(std::move(noteFailure)) {}

  std::string name() const override { return "dialogs"; }
  bool usable() override { return true; }

  Result<void> message(MessageKind kind, const std::string& title,
                       const std::string& text) override {
    Result<bool> shown = each(false, [&](Dialogs& d) -> Result<bool> {
      Result<void> r = d.message(kind, title, text);
      if (!r) return Error{r.error()};
      return true;
    });
    if (!shown) return Error{shown.error()};
    return {};
  }

  Result<FormAnswers> form(const FormRequest& request) override {
    FormAnswers answers;
    Result<bool> asked = each(true, [&](Dialogs& d) -> Result<bool> {
      Result<FormAnswers> r = d.form(request);
      if (!r) return Error{r.error()};
      answers = *r;
      return true;
    });
    if (!asked) return Error{asked.error()};
    return answers;
  }

  Result<bool> question(const QuestionRequest& request) override {
    return each(true, [&](Dialogs& d) { return d.question(request); });
  }

  Result<ProgressWindow> progress(const std::string& title, const std::string& text) override {
    ProgressWindow window;
    Result<bool> started = each(false, [&](Dialogs& d) -> Result<bool> {
      Result<ProgressWindow> r = d.progress(title, text);
      if (!r) return Error{r.error()};
      window = std::move(r).value();
      return true;
    });
    (void)started;  // no window is no failure of the run
    return window;
  }

  void note(const std::string& text) override {
    if (last_ < backends_.size()) backends_[last_]->note(text);
  }

 private:
  // Calls `attempt` on each usable back-end until one answers; the answer,
  // or an error when none could.
  template <class Attempt>
  Result<bool> each(bool mustAsk, Attempt attempt) {
    // A failure is told once the back-end that takes over is known.
    std::string failed;
    for (std::size_t i = 0; i < backends_.size(); ++i) {
      Dialogs& d = *backends_[i];
      if (dead_[i] || (mustAsk && !d.canAsk()) || !d.usable()) continue;
      tell(failed, d.name());
      Result<bool> r = attempt(d);
      if (r) {
        last_ = i;
        return r;
      }
      dead_[i] = true;
      failed = "dialog " + d.name() + " failed: " + r.error();
    }
    tell(failed, "nothing more");
    return Error{mustAsk ? "no dialog back-end could ask" : "no dialog back-end could show it"};
  }

  void tell(std::string& failed, const std::string& next) {
    if (!failed.empty() && noteFailure_) noteFailure_(failed + "; trying " + next);
    failed.clear();
  }

  std::vector<std::unique_ptr<Dialogs>> backends_;
  std::vector<bool> dead_;
  std::function<void(const std::string&)> noteFailure_;
  std::size_t last_ = static_cast<std::size_t>(-1);
};

}  // namespace

std::unique_ptr<Dialogs> chainOf(std::vector<std::unique_ptr<Dialogs>> backends,
                                 std::function<void(const std::string&)> noteFailure) {
  return std::make_unique<Chain>(std::move(backends), std::move(noteFailure));
}

std::unique_ptr<Dialogs> chooseDialogs(std::function<void(const std::string&)> noteFailure) {
  std::vector<std::unique_ptr<Dialogs>> backends;
  backends.push_back(zenityDialogs());
  backends.push_back(scriptDialogs());
  backends.push_back(kdialogDialogs());
  backends.push_back(terminalDialogs());
  backends.push_back(notificationDialogs());
  backends.push_back(standardErrorDialogs());
  return chainOf(std::move(backends), std::move(noteFailure));
}

}  // namespace grix
