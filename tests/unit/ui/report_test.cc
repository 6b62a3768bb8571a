// finish and the entry point's handler: what reaches the log, standard error
// and the dialog program's command line.  Each check runs in a fresh process
// (the dialog back-end is chosen once per process) with fake dialog programs
// on PATH that record their arguments.
#include "ui/report.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "dialog_fakes.h"
#include "ui/dialog.h"

namespace grix {
namespace {

using grixtest::Display;
using grixtest::FakeDialogs;
using Words = std::vector<std::string>;

const Display kX11{nullptr, ":5"};

struct KindCase {
  int kind;
  bool verbose;
  const char* option;  // nullptr: nothing is shown
};

TEST(Report, ZenityCommandPerKind) {
  const KindCase cases[] = {
      {kError, false, "--error"},  {kWarning, false, "--warning"}, {kInfo, true, "--info"},
      {kInfo, false, nullptr},     {0, false, "--warning"},        {4, false, "--warning"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.kind);
    SCOPED_TRACE(c.verbose);
    FakeDialogs fakes;
    fakes.add("zenity");
    // Several lines, markup characters and a leading "--": one argument, escaped.
    const std::string tag = grixtest::uniqueText("");
    const std::string text = "--a & b\n  <c>" + tag;
    EXPECT_EXIT(
        {
          grixtest::enterWorld(fakes, kX11);
          g_verbose = c.verbose;
          grixtest::LogMark mark;
          finish(text, c.kind);
          grixtest::leave(mark.has("RESULT:\n" + text + "\n----") ? "" : "no RESULT record");
        },
        ::testing::ExitedWithCode(0), "^$");
    if (c.option == nullptr) {
      EXPECT_FALSE(fakes.ran("zenity"));
      continue;
    }
    EXPECT_EQ(fakes.argv("zenity"),
              (Words{c.option, "--title=Quorvane", "--no-wrap", "--text", "--a &amp; b\n  &lt;c&gt;" + tag}));
  }
}

TEST(Report, ScriptCommandCarriesTheTextUnchanged) {
  FakeDialogs fakes;
  fakes.add("python3");
  const std::string text = grixtest::uniqueText("--text & <b>");
  EXPECT_EXIT(
      {
        grixtest::enterWorld(fakes, kX11);
        finish(text, kWarning);
        grixtest::leave("");
      },
      ::testing::ExitedWithCode(0), "^$");
  EXPECT_EQ(fakes.argv("python3"),
            (Words{"-c", std::string(kDialogScript, kDialogScriptSize), "--warning", "--title=Quorvane",
                   "--no-wrap", "--text", text}));
}

TEST(Report, WithoutDialogProgramTheTextGoesToStandardError) {
  FakeDialogs fakes;
  fakes.add("zenity");  // installed, but there is no display
  EXPECT_EXIT(
      {
        grixtest::enterWorld(fakes, {});
        finish("broken & <gone>\nsecond line", kError);
        finish("quiet info", kInfo);
        grixtest::leave("");
      },
      ::testing::ExitedWithCode(0), "^Quorvane: broken & <gone>\nsecond line\n$");
  EXPECT_FALSE(fakes.ran("zenity"));
}

TEST(Report, FailingDialogProgramPrintsNothing) {
  FakeDialogs fakes;
  fakes.add("python3");  // passes the probe; its path is then made useless
  EXPECT_EXIT(
      {
        grixtest::enterWorld(fakes, kX11);
        dialogCommand();
        setenv("PATH", "/nonexistent", 1);
        grixtest::LogMark mark;
        finish("lost", kError);
        grixtest::leave(mark.has("RESULT:\nlost\n----") ? "" : "no RESULT record");
      },
      ::testing::ExitedWithCode(0), "^$");
}

struct GuardCase {
  const char* what;
  std::function<int()> work;
  std::string message;  // empty: no exception
  int status;
};

TEST(Report, GuardedEntryPoint) {
  const std::string m = grixtest::uniqueText("M");
  const GuardCase cases[] = {
      {"returns normally", [] { return 7; }, "", 7},
      {"standard exception", [m]() -> int { throw std::runtime_error(m); }, "grix failed: " + m, 2},
      {"standard exception family", []() -> int { throw std::bad_alloc(); },
       "grix failed: std::bad_alloc", 2},
      {"anything else", []() -> int { throw 42; }, "grix failed with an unknown exception", 2},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string shown = c.message.empty() ? "^$" : "^Quorvane: " + c.message + "\n$";
    EXPECT_EXIT(
        {
          grixtest::enterWorld(FakeDialogs(), {});
          grixtest::LogMark mark;
          int status = runGuarded(c.work);
          std::string failure;
          if (status != c.status) failure = "status " + std::to_string(status);
          if (!c.message.empty() && !mark.has(c.message)) failure += " no plain record";
          if (!c.message.empty() && !mark.has("RESULT:\n" + c.message + "\n----"))
            failure += " no RESULT record";
          // Other tests append their own results to the shared log meanwhile;
          // only this one writes the guard's texts.
          if (c.message.empty() && (mark.hasStart("RESULT:\ngrix failed") || mark.hasStart("grix failed")))
            failure += " a failure was reported";
          grixtest::leave(failure);
        },
        ::testing::ExitedWithCode(0), shown);
  }
}

}  // namespace
}  // namespace grix
