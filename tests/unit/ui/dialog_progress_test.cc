// The progress window's life: its command line, that starting it never waits
// for it, and that it is gone however the caller ends (stopped, destroyed, or
// the whole process gone).  The fake zenity stays until its input ends, as the
// real one does with --auto-close; the real window is checked under Xvfb.
#include "ui/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fakes.h"

namespace grix {
namespace {

using grixtest::FakeDialogs;
using Words = std::vector<std::string>;

TEST(Progress, ZenityWindowLivesUntilStopped) {
  FakeDialogs fakes;
  fakes.add("zenity");
  EXPECT_EXIT(
      {
        grixtest::enterWorld(fakes, {nullptr, ":5"});
        std::string failure;
        ProgressWindow window = startProgress("Grix", "Uploading a&b.zip to <host>\\…");
        pid_t pid = window.pid;
        if (pid <= 0) grixtest::leave("not started");
        if (!grixtest::eventually([&] { return fakes.ran("zenity"); })) failure += " never ran";
        if (fakes.sawEof("zenity")) failure += " input ended early";
        stopProgress(window);
        if (window.pid != -1 || window.input != -1) failure += " not reset";
        if (!grixtest::reaped(pid)) failure += " not reaped";
        stopProgress(window);  // a second stop is harmless
        grixtest::leave(failure);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(fakes.argv("zenity"),
            (Words{"--progress", "--pulsate", "--no-cancel", "--auto-close", "--title=Grix",
                   "--text=Uploading a&amp;b.zip to &lt;host&gt;\\\\…"}));
}

TEST(Progress, ScriptWindowGetsTheTextUnchanged) {
  FakeDialogs fakes;
  fakes.add("python3");
  EXPECT_EXIT(
      {
        grixtest::enterWorld(fakes, {nullptr, ":5"});
        Words argv = progressCommand("T", "a&b");
        grixtest::leave(argv.size() == 9 && argv[0] == "python3" && argv[8] == "--text=a&b" ? ""
                                                                                          : "bad command");
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Progress, GoneWhenDestroyedOrWhenTheProcessEnds) {
  FakeDialogs fakes;
  fakes.add("zenity");
  EXPECT_EXIT(
      {
        grixtest::enterWorld(fakes, {nullptr, ":5"});
        pid_t pid = -1;
        {
          ProgressWindow window = startProgress("T", "x");
          ProgressWindow moved = std::move(window);
          pid = moved.pid;
          if (window.pid != -1) grixtest::leave("moved-from window still owns it");
        }
        grixtest::leave(pid > 0 && grixtest::reaped(pid) ? "" : "not stopped by its destructor");
      },
      ::testing::ExitedWithCode(0), "");

  // A process that ends without stopping the window (a crash) closes the
  // window's input all the same.
  FakeDialogs orphaned;
  orphaned.add("zenity");
  EXPECT_EXIT(
      {
        grixtest::enterWorld(orphaned, {nullptr, ":5"});
        ProgressWindow window = startProgress("T", "x");
        grixtest::eventually([&] { return orphaned.ran("zenity"); });
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(grixtest::eventually([&] { return orphaned.sawEof("zenity"); }));
}

TEST(Progress, NoWindowWithoutDisplay) {
  FakeDialogs fakes;
  fakes.add("zenity");
  EXPECT_EXIT(
      {
        grixtest::enterWorld(fakes, {});
        ProgressWindow window = startProgress("T", "x");
        grixtest::leave(window.pid == -1 && window.input == -1 && progressCommand("T", "x").empty()
                            ? ""
                            : "a window without a display");
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(fakes.ran("zenity"));
}

}  // namespace
}  // namespace grix
