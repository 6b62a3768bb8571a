// finish and the entry point's handler: what reaches the log and what the
// run's dialogs are asked to show.
#include "ui/report.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "dialog_fakes.h"

namespace grix {
namespace {

using grixtest::Scripted;
using Words = std::vector<std::string>;

// The four named combinations differ only for kInfo, which is shown when verbose is on and
// otherwise only logged. The bare numbers 0 and 4 must come out as a warning even with verbose
// off.
TEST(Report, KindAndVerboseDecideWhatIsShown) {
  struct Case {
    int kind;
    bool verbose;
    const char* shown;  // nullptr: nothing is shown
  } cases[] = {
      {kError, false, "error"}, {kWarning, false, "warning"}, {kInfo, true, "info"},
      {kInfo, false, nullptr},  {0, false, "warning"},        {4, false, "warning"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    SCOPED_TRACE(c.verbose);
    Scripted dialogs("zenity", {});
    // The text starts with dashes and holds markup characters and a line break, so the comparisons
    // below fail if any step on the way to the log or the dialog escapes or alters it.
    const std::string text = grixtest::uniqueText("--a & b\n  <c>");
    grixtest::LogMark mark;
    finish(Reporter{dialogs, c.verbose}, text, c.kind);
    // Checked in every case, also the quiet kInfo one: the log gets the result whether or not a
    // window shows it.
    EXPECT_TRUE(mark.has("RESULT:\n" + text + "\n----"));
    EXPECT_EQ(dialogs.calls, c.shown ? Words{std::string(c.shown) + " Quorvane|" + text} : Words{});
  }
}

TEST(Report, AResultNobodyCouldSeeIsLogged) {
  // "fail" makes Scripted's message() return the error "broke", and that reason must end the
  // second record checked below.
  Scripted dialogs("zenity", {"fail"});
  const std::string text = grixtest::uniqueText("lost");
  grixtest::LogMark mark;
  finish(Reporter{dialogs, false}, text, kError);
  EXPECT_TRUE(mark.has("RESULT:\n" + text + "\n----"));
  EXPECT_TRUE(mark.has("RESULT not shown: broke"));
}

TEST(Report, StandardErrorIsTheLastResort) {
  testing::internal::CaptureStderr();
  // Title and text come out on one stream as "title: text" with a single line feed added, and the
  // markup characters stay unescaped.
  ASSERT_TRUE(standardErrorDialogs()->message(MessageKind::kError, "Quorvane", "broken & <gone>\nsecond"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quorvane: broken & <gone>\nsecond\n");
  EXPECT_FALSE(standardErrorDialogs()->canAsk());
}

TEST(Report, GuardedEntryPoint) {
  const std::string m = grixtest::uniqueText("M");
  // The throwing lambdas spell out "-> int" because their bodies return nothing: deduced as void,
  // they would not convert to std::function<int()>.
  struct Case {
    const char* what;
    std::function<int()> work;
    std::string message;  // empty: no exception
    int status;
  } cases[] = {
      {"returns normally", [] { return 7; }, "", 7},
      {"standard exception", [m]() -> int { throw std::runtime_error(m); }, "grix failed: " + m, 2},
      {"standard exception family", []() -> int { throw std::bad_alloc(); },
       "grix failed: std::bad_alloc", 2},
      {"anything else", []() -> int { throw 42; }, "grix failed with an unknown exception", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scripted dialogs("zenity", {});
    // Two of the messages are fixed texts that an earlier run may have logged too, so only a mark
    // made for this case proves that the record is new.
    grixtest::LogMark mark;
    EXPECT_EQ(runGuarded(dialogs, c.work), c.status);
    if (c.message.empty()) {
      // A normal return passes its own status through, here 7, and must not open any dialog.
      EXPECT_TRUE(dialogs.calls.empty());
      continue;
    }
    EXPECT_TRUE(mark.has(c.message));
    EXPECT_TRUE(mark.has("RESULT:\n" + c.message + "\n----"));
    EXPECT_EQ(dialogs.calls, Words{"error Quorvane|" + c.message});
  }
}

}  // namespace
}  // namespace grix
