// Stand-ins for the ui tests: dialog programs (small shell scripts on a PATH
// of their own that record how they were called and answer as told), and
// in-memory back-ends (Scripted) that answer from a list and record what they
// were asked.  The real zenity, script and kdialog are driven under Xvfb by
// tests/e2e/test_dialogs.py.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "ui/dialogs.h"
#include "test_env.h"

namespace grixtest {

// A folder of fake programs.  Each records its arguments (NUL-separated) in
// <name>.argv beside itself (every run appends to <name>.runs), prints
// `output` and exits with `exitCode`; called with "--progress" it first reads
// its input to the end and writes <name>.eof (also when SIGTERM comes first,
// as it does when the program that started it ends: the input ends then too).  The fake python3 answers the
// Gtk probe (exactly two arguments) with `probeResult` and records that it
// was probed.
class FakeDialogs {
 public:
  std::string bin() const { return dir_.path(); }

  void add(const std::string& name, int probeResult = 0, int exitCode = 0,
           const std::string& output = "") const {
    dir_.write(name + ".out", output);
    std::string d = dir_.path();
    std::string script =
        "#!/bin/sh\n"
        "if [ $# -eq 2 ] && [ \"$1\" = -c ]; then echo probed > '" + d + "/" + name + ".probed'; exit " +
        std::to_string(probeResult) + "; fi\n"
        "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + d + "/" + name + ".part'\n"
        "/bin/mv '" + d + "/" + name + ".part' '" + d + "/" + name + ".argv'\n"
        "echo run >> '" + d + "/" + name + ".runs'\n"
        "for a in \"$@\"; do [ \"$a\" = --progress ] && { trap \"echo eof > '" + d + "/" + name +
        ".eof'; exit 0\" TERM; /bin/cat > /dev/null; echo eof > '" + d + "/" + name + ".eof'; }; done\n"
        "/bin/cat '" + d + "/" + name + ".out'\n"
        "exit " + std::to_string(exitCode) + "\n";
    std::string path = dir_.write(name, script);
    chmod(path.c_str(), 0755);
  }

  // The arguments of the last run of `name`; empty when it never ran.
  std::vector<std::string> argv(const std::string& name) const {
    std::string raw = slurp(dir_.path() + "/" + name + ".argv");
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\0') {
        out.push_back(raw.substr(start, i - start));
        start = i + 1;
      }
    }
    return out;
  }

  bool ran(const std::string& name) const { return exists(name + ".argv"); }
  std::size_t runs(const std::string& name) const { return slurp(dir_.path() + "/" + name + ".runs").size() / 4; }
  bool probed(const std::string& name) const { return exists(name + ".probed"); }
  bool sawEof(const std::string& name) const { return exists(name + ".eof"); }

 private:
  bool exists(const std::string& rel) const { return access((dir_.path() + "/" + rel).c_str(), F_OK) == 0; }
  TempDir dir_;
};

// The display variables of a check: a null pointer unsets the variable.
struct Display {
  const char* wayland = nullptr;
  const char* x11 = nullptr;
};

// For one scope: PATH is only the fakes' folder, and the display variables
// are as given.
inline void enterWorld(ScopedEnv& env, const FakeDialogs& fakes, Display display) {
  env.set("PATH", fakes.bin());
  env.set("WAYLAND_DISPLAY", display.wayland ? std::optional<std::string>(display.wayland) : std::nullopt);
  env.set("DISPLAY", display.x11 ? std::optional<std::string>(display.x11) : std::nullopt);
}

// An in-memory back-end: answers each call with the next of `answers`
// ("ok", "cancel", "yes", "no", "fail"; "ok" once they run out) and records
// each call as "<what> <title>|<text>".
class Scripted : public grix::Dialogs {
 public:
  Scripted(std::string name, std::vector<std::string> answers, bool canAsk = true,
           bool usable = true)
      : name_(std::move(name)), answers_(std::move(answers)), canAsk_(canAsk), usable_(usable) {}

  std::vector<std::string> calls;

  std::string name() const override { return name_; }
  bool usable() override { return usable_; }
  bool canAsk() const override { return canAsk_; }

  grix::Result<void> message(grix::MessageKind kind, const std::string& title,
                             const std::string& text) override {
    const char* k = kind == grix::MessageKind::kError ? "error"
                    : kind == grix::MessageKind::kInfo ? "info" : "warning";
    calls.push_back(std::string(k) + " " + title + "|" + text);
    if (next() == "fail") return grix::Error{"broke"};
    return {};
  }
  grix::Result<grix::FormAnswers> form(const grix::FormRequest& request) override {
    if (!canAsk_) return grix::Error{name_ + " cannot ask"};
    calls.push_back("form " + request.title + "|" + request.okLabel);
    std::string a = next();
    if (a == "fail") return grix::Error{"broke"};
    if (a == "cancel") return grix::FormAnswers{true, "", ""};
    std::size_t bar = a.find('|');
    if (bar == std::string::npos) return grix::FormAnswers{false, "a@b", "a@b"};
    return grix::FormAnswers{false, a.substr(0, bar), a.substr(bar + 1)};
  }
  grix::Result<bool> question(const grix::QuestionRequest& request) override {
    calls.push_back("question " + request.title + "|" + request.text);
    std::string a = next();
    if (a == "fail") return grix::Error{"broke"};
    return a != "no";
  }
  void note(const std::string& text) override { calls.push_back("note " + text); }

 private:
  std::string next() {
    if (answers_.empty()) return "ok";
    std::string a = answers_.front();
    answers_.erase(answers_.begin());
    return a;
  }
  std::string name_;
  std::vector<std::string> answers_;
  bool canAsk_, usable_;
};

// A text no other test writes into the shared log beside the test binary.
inline std::string uniqueText(const std::string& stem) {
  static int counter = 0;
  return stem + " #" + std::to_string(getpid()) + "." + std::to_string(++counter);
}

// The log beside the test binary is shared by every test: a LogMark looks
// only at what was appended after it was made.
class LogMark {
 public:
  LogMark() : start_(slurp(grix::logPath()).size()) {}
  // True when a record "[hh:mm:ss] " + record has been appended since.
  bool has(const std::string& record) const {
    std::string log = slurp(grix::logPath());
    return log.size() > start_ && log.find("] " + record + "\n", start_) != std::string::npos;
  }
  // True when a record starting with `prefix` has been appended since.
  bool hasStart(const std::string& prefix) const {
    std::string log = slurp(grix::logPath());
    return log.size() > start_ && log.find("] " + prefix, start_) != std::string::npos;
  }

 private:
  size_t start_;
};

}  // namespace grixtest
