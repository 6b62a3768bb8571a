// Each window back-end against a stand-in program on PATH: the command line
// it builds (zenity's escaping and wrapping, the form's separator, kdialog's
// two input boxes), how it reads the program's answer, and that any exit but
// 0 and 1 is a failure rather than a cancel.  The embedded script is checked
// to be the source file whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialog_fakes.h"
#include "ui/dialogs.h"

namespace grix {
namespace {

using grixtest::Display;
using grixtest::FakeDialogs;
using grixtest::ScopedEnv;
using Words = std::vector<std::string>;

// Runs the window back-ends against fake programs that record their arguments and give a preset
// answer. A test adds its fakes, lets enterWorld set up the environment with them and a display,
// calls a back-end, and then reads back what was run. Most tests look at one back-end; one goes
// through chooseDialogs to see a failure passed on, and the Progress tests follow the life of a
// child process. In a Display the first value is WAYLAND_DISPLAY and the second DISPLAY, with null
// for unset.
const Display kX11{nullptr, ":5"};
const std::string kScript(kDialogScript, kDialogScriptSize);
const FormRequest kForm{"Grix - settings", "Heading & <more>", "E-mail", "Confirm", "Save", "Cancel", ""};

TEST(DialogBackend, ScriptIsEmbeddedWhole) {
  std::string source = grixtest::slurp(grixtest::sourceDir() + "/src/ui/dialog_script.py");
  ASSERT_FALSE(source.empty());
  EXPECT_EQ(kScript, source);
  // The size leaves out the closing NUL, so the array can also be used as a C string. The
  // comparison above goes by size and would notice a NUL inside the script.
  EXPECT_EQ(kDialogScript[kDialogScriptSize], '\0');
}

TEST(DialogBackend, UsableOnlyWithADisplayAndTheProgram) {
  struct Case {
    const char* what;
    Display display;
    bool installed;
    bool usable;
  } cases[] = {
      {"no display", {}, true, false},
      {"DISPLAY set but empty still counts", {nullptr, ""}, true, true},
      {"WAYLAND_DISPLAY alone", {"wayland-0", nullptr}, true, true},
      {"not installed", kX11, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDialogs fakes;
    if (c.installed) {
      fakes.add("zenity");
      fakes.add("kdialog");
      fakes.add("notify-send");
    }
    ScopedEnv env;
    grixtest::enterWorld(env, fakes, c.display);
    EXPECT_EQ(zenityDialogs()->usable(), c.usable);
    EXPECT_EQ(kdialogDialogs()->usable(), c.usable);
    EXPECT_EQ(notificationDialogs()->usable(), c.usable);
    // usable() may look for the program but must not start it; the script back-end below differs,
    // as it has to probe.
    EXPECT_FALSE(fakes.ran("zenity"));
  }
}

TEST(DialogBackend, ScriptNeedsPythonWithGtkAndProbesOnlyWithADisplay) {
  // The second argument of add is the exit code of the probe. Python being installed is not
  // enough: a probe that ends with 1 makes the back-end unusable. Without a display the probe is
  // not even started.
  for (int probe : {0, 1}) {
    FakeDialogs fakes;
    fakes.add("python3", probe);
    ScopedEnv env;
    grixtest::enterWorld(env, fakes, kX11);
    EXPECT_EQ(scriptDialogs()->usable(), probe == 0);
    EXPECT_TRUE(fakes.probed("python3"));
  }
  FakeDialogs fakes;
  fakes.add("python3");
  ScopedEnv env;
  grixtest::enterWorld(env, fakes, {});
  EXPECT_FALSE(scriptDialogs()->usable());
  EXPECT_FALSE(fakes.probed("python3"));
}

TEST(DialogBackend, ZenityMessageIsEscapedCappedAndOneArgument) {
  FakeDialogs fakes;
  fakes.add("zenity");
  ScopedEnv env;
  grixtest::enterWorld(env, fakes, kX11);
  // The text begins with -- and still arrives whole, because it is an argument of its own after
  // --text. Its &, < and > become entities, since zenity reads the text as Pango markup.
  ASSERT_TRUE(zenityDialogs()->message(MessageKind::kError, "Quorvane", "--a & b\n  <c>"));
  EXPECT_EQ(fakes.argv("zenity"),
            (Words{"--error", "--title=Quorvane", "--text", "--a &amp; b\n  &lt;c&gt;"}));

  // This builds about 989,000 bytes. Linux refuses to start a program when a single argument
  // exceeds 128 KiB (with 4 KiB pages), so without the cap the warning would not be shown at all.
  std::string huge;
  for (int i = 0; i < 20000; ++i) huge += "skipped /home/user/projects/amp/not_a_sheet_" + std::to_string(i) + "\n";
  ASSERT_GT(huge.size(), 131072u);
  ASSERT_TRUE(zenityDialogs()->message(MessageKind::kWarning, "Quorvane", huge));
  Words argv = fakes.argv("zenity");
  ASSERT_EQ(argv.size(), 4u);
  EXPECT_LT(argv[3].size(), 20000u);
  EXPECT_NE(argv[3].find("more lines (the whole text is in the log)"), std::string::npos);
}

TEST(DialogBackend, ZenityFormIsWrappedAndSplitByTheUnitSeparator) {
  FakeDialogs fakes;
  // The addresses contain |, zenity's default separator, so splitting there would tear them apart;
  // \x1f gives exactly two fields, and the final line feed is dropped. The literal is broken after
  // \x1f because a hex escape takes in every hex digit that follows, and the a of ann is one.
  fakes.add("zenity", 0, 0, "ann|lee@example.org\x1f" "ann|lee@example.org\n");
  ScopedEnv env;
  grixtest::enterWorld(env, fakes, kX11);
  FormRequest request = kForm;
  request.text = std::string(60, 'x') + " " + std::string(30, 'y') + " & <z>";
  Result<FormAnswers> r = zenityDialogs()->form(request);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->cancelled);
  EXPECT_EQ(r->first, "ann|lee@example.org");
  EXPECT_EQ(r->second, "ann|lee@example.org");
  EXPECT_EQ(fakes.argv("zenity"),
            (Words{"--forms", "--title=Grix - settings",
                   "--text=" + std::string(60, 'x') + "\n" + std::string(30, 'y') + " &amp; &lt;z&gt;",
                   "--add-entry=E-mail", "--add-entry=Confirm", "--ok-label=Save",
                   "--cancel-label=Cancel", "--separator=\x1f"}));
}

TEST(DialogBackend, ExitCodesTellTheUserFromAFailure) {
  struct Case {
    // Exit 1 is an answer: the form is cancelled, the question gets a no, and the message still
    // counts as shown. Exits 5 and 255 make all three calls fail, which is what lets a chain move
    // on to another back-end.
    int exitCode;
    bool failed, cancelled;
  } cases[] = {{0, false, false}, {1, false, true}, {5, true, false}, {255, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exitCode);
    FakeDialogs fakes;
    fakes.add("zenity", 0, c.exitCode, "a@b\x1f" "a@b\n");
    ScopedEnv env;
    grixtest::enterWorld(env, fakes, kX11);
    Result<FormAnswers> form = zenityDialogs()->form(kForm);
    Result<void> message = zenityDialogs()->message(MessageKind::kInfo, "Q", "x");
    Result<bool> question = zenityDialogs()->question({"Q", "send?", "Send", "Stop"});
    EXPECT_EQ(!form, c.failed);
    EXPECT_EQ(!message, c.failed);
    EXPECT_EQ(!question, c.failed);
    if (c.failed) {
      EXPECT_EQ(form.error(), "exited with " + std::to_string(c.exitCode));
    } else {
      EXPECT_EQ(form->cancelled, c.cancelled);
      EXPECT_EQ(*question, !c.cancelled);
    }
  }
  // A program that cannot be started at all.
  FakeDialogs none;
  ScopedEnv env;
  grixtest::enterWorld(env, none, kX11);
  Result<void> r = zenityDialogs()->message(MessageKind::kInfo, "Q", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "could not be started (exit 127)");
}

TEST(DialogBackend, ScriptGetsTextsUnchanged) {
  FakeDialogs fakes;
  // The two fields differ, so a back-end that returned the first one twice would be caught. The
  // script takes the same options as zenity, but its text must arrive unescaped.
  fakes.add("python3", 0, 0, "a@b\x1f" "a@c\n");
  ScopedEnv env;
  grixtest::enterWorld(env, fakes, kX11);
  std::unique_ptr<Dialogs> script = scriptDialogs();
  Result<FormAnswers> r = script->form(kForm);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->second, "a@c");
  EXPECT_EQ(fakes.argv("python3"),
            (Words{"-c", kScript, "--forms", "--title=Grix - settings", "--text=Heading & <more>",
                   "--add-entry=E-mail", "--add-entry=Confirm", "--ok-label=Save",
                   "--cancel-label=Cancel", "--separator=\x1f"}));
}

TEST(DialogBackend, KdialogAsksTwiceAndStopsAtACancel) {
  FakeDialogs fakes;
  // The form is made of two input boxes, run one after the other. The fake prints the same line
  // each time, so both answers are equal, and the recorded arguments are those of the second run.
  fakes.add("kdialog", 0, 0, "me@example.org\n");
  ScopedEnv env;
  grixtest::enterWorld(env, fakes, kX11);
  Result<FormAnswers> r = kdialogDialogs()->form(kForm);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, "me@example.org");
  EXPECT_EQ(r->second, "me@example.org");
  EXPECT_EQ(fakes.runs("kdialog"), 2u);
  // The last box asks for the confirmation alone.
  EXPECT_EQ(fakes.argv("kdialog"), (Words{"--title", "Grix - settings", "--ok-label", "Save",
                                          "--cancel-label", "Cancel", "--inputbox", "Confirm", ""}));

  FakeDialogs cancelling;
  // Exit 1 at the first box cancels the whole form, so the second box is not opened. The first box
  // shows heading and first label together, joined by two <br>; its text is argument 7, right
  // after --inputbox.
  cancelling.add("kdialog", 0, 1);
  grixtest::enterWorld(env, cancelling, kX11);
  r = kdialogDialogs()->form(kForm);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->cancelled);
  EXPECT_EQ(cancelling.runs("kdialog"), 1u);
  // Qt would read "<" as rich text: such a text goes over escaped.
  EXPECT_EQ(cancelling.argv("kdialog")[7], "<qt>Heading &amp; &lt;more&gt;<br><br>E-mail</qt>");
}

TEST(DialogBackend, KdialogsEscapeIsAnAnswer) {
  // kdialog ends with 2 when the user presses Escape or closes the window.
  struct Case {
    // Unlike with zenity, 2 belongs to the user's answers here: it means no to a question and
    // cancels a form, just as 1 does. Only 3 stands for a failure.
    int exitCode;
    bool failed, yes;
  } cases[] = {{0, false, true}, {1, false, false}, {2, false, false}, {3, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exitCode);
    FakeDialogs fakes;
    fakes.add("kdialog", 0, c.exitCode);
    ScopedEnv env;
    grixtest::enterWorld(env, fakes, kX11);
    Result<bool> answer = kdialogDialogs()->question({"Quorvane", "send?", "Send", "Stop"});
    Result<void> shown = kdialogDialogs()->message(MessageKind::kWarning, "Quorvane", "x");
    Result<FormAnswers> form = kdialogDialogs()->form(kForm);
    EXPECT_EQ(!answer, c.failed);
    EXPECT_EQ(!shown, c.failed);
    EXPECT_EQ(!form, c.failed);
    if (!c.failed) {
      EXPECT_EQ(*answer, c.yes);
      EXPECT_EQ(form->cancelled, c.exitCode != 0);
    }
  }
}

TEST(DialogBackend, NotificationFailsWithoutAServerAndCannotAsk) {
  for (int exitCode : {0, 1}) {
    FakeDialogs fakes;
    fakes.add("notify-send", 0, exitCode);
    ScopedEnv env;
    grixtest::enterWorld(env, fakes, kX11);
    std::unique_ptr<Dialogs> n = notificationDialogs();
    // Exit 1 is a failure here, although it is an answer for the dialog programs: a notification
    // asks nothing, so there is no answer it could stand for.
    EXPECT_EQ(static_cast<bool>(n->message(MessageKind::kError, "Quorvane", "a <b>")), exitCode == 0);
    EXPECT_EQ(fakes.argv("notify-send"),
              (Words{"--app-name=Grix", "--urgency=critical", "Quorvane", "a &lt;b&gt;"}));
    EXPECT_FALSE(n->canAsk());
  }
}

TEST(DialogBackend, ZenityThatFailsHandsTheFormToTheScript) {
  FakeDialogs fakes;
  fakes.add("zenity", 0, 255);
  fakes.add("python3", 0, 0, "a@b\x1f" "a@b\n");
  ScopedEnv env;
  grixtest::enterWorld(env, fakes, kX11);
  Words notes;
  std::unique_ptr<Dialogs> dialogs = chooseDialogs([&](const std::string& n) { notes.push_back(n); });
  Result<FormAnswers> r = dialogs->form(kForm);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, "a@b");
  // The note carries the failing back-end, its error and the one that takes over. The later
  // message goes straight to the script, so the zenity count stays at 1.
  EXPECT_EQ(notes, Words{"dialog zenity failed: exited with 255; trying script"});
  EXPECT_EQ(fakes.runs("zenity"), 1u);
  ASSERT_TRUE(dialogs->message(MessageKind::kInfo, "Q", "x"));
  EXPECT_EQ(fakes.runs("zenity"), 1u);  // not tried again in this run
}

TEST(Progress, ZenityWindowLivesUntilStopped) {
  FakeDialogs fakes;
  fakes.add("zenity");
  ScopedEnv env;
  grixtest::enterWorld(env, fakes, kX11);
  Result<ProgressWindow> started = zenityDialogs()->progress("Grix", "Uploading a&b.zip to <host>\\\xE2\x80\xA6");
  ASSERT_TRUE(started);
  ProgressWindow window = std::move(started).value();
  // The pid is copied now because stopProgress sets the one in the window to -1, and it is needed
  // afterwards to check that the child was reaped.
  pid_t pid = window.pid;
  ASSERT_GT(pid, 0);
  // The child starts on its own time. Without this wait, the check that its input is still open
  // could pass before the program had even begun to read.
  EXPECT_TRUE(grixtest::eventually([&] { return fakes.ran("zenity"); }));
  EXPECT_FALSE(fakes.sawEof("zenity"));
  stopProgress(window);
  EXPECT_EQ(window.pid, -1);
  EXPECT_EQ(window.input, -1);
  EXPECT_TRUE(grixtest::reaped(pid));
  EXPECT_EQ(fakes.argv("zenity"),
            (Words{"--progress", "--pulsate", "--no-cancel", "--auto-close", "--title=Grix",
                   "--text=Uploading a&amp;b.zip to &lt;host&gt;\\\\\xE2\x80\xA6"}));

  // Destroying the window stops it too.
  pid_t second = -1;
  {
    Result<ProgressWindow> again = zenityDialogs()->progress("T", "x");
    ASSERT_TRUE(again);
    // The window is moved out of the Result, so ownership must go with it: leaving this block
    // destroys the new owner, and that alone has to stop the child.
    ProgressWindow moved = std::move(again).value();
    second = moved.pid;
  }
  EXPECT_TRUE(second > 0 && grixtest::reaped(second));
}

TEST(Progress, ProcessEndingClosesTheWindowsInput) {
  FakeDialogs orphaned;
  orphaned.add("zenity");
  // The block runs in a child process, and _exit skips destructors, so nothing there stops the
  // window. Its input closes only because the system closes the dead process's descriptors. The
  // parent then waits for the fake to see end of file, which would not come if a writing end of
  // the pipe were still open elsewhere.
  EXPECT_EXIT(
      {
        ScopedEnv env;
        grixtest::enterWorld(env, orphaned, kX11);
        Result<ProgressWindow> window = zenityDialogs()->progress("T", "x");
        grixtest::eventually([&] { return orphaned.ran("zenity"); });
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(grixtest::eventually([&] { return orphaned.sawEof("zenity"); }));
}

}  // namespace
}  // namespace grix
