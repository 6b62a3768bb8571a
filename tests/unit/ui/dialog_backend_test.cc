// The choice of the dialog back-end and the texts handed to it.  Each check
// runs in a fresh process (the choice is made once per process) with fake
// zenity/python3 programs on PATH that record whether and how they ran.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fakes.h"
#include "ui/dialog.h"

namespace grix {
namespace {

using grixtest::Display;
using grixtest::FakeDialogs;
using Words = std::vector<std::string>;

const std::string kScript(kDialogScript, kDialogScriptSize);

struct ChoiceCase {
  const char* what;
  Display display;
  bool zenity;
  int python;  // -1: no python3; else the result of its Gtk probe
  Words expected;
  bool probesPython;
};

TEST(DialogBackend, ChoiceFollowsDisplayThenZenityThenPythonGtk) {
  const Display x11{nullptr, ":5"};
  const ChoiceCase cases[] = {
      {"no display at all", {}, true, 0, {}, false},
      {"DISPLAY set but empty still counts", {nullptr, ""}, true, 0, {"zenity"}, false},
      {"WAYLAND_DISPLAY alone", {"wayland-0", nullptr}, true, -1, {"zenity"}, false},
      {"zenity wins over python3 with Gtk", x11, true, 0, {"zenity"}, false},
      {"python3 with Gtk", x11, false, 0, {"python3", "-c", kScript}, true},
      {"python3 without Gtk", x11, false, 1, {}, true},
      {"neither", x11, false, -1, {}, false},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDialogs fakes;
    if (c.zenity) fakes.add("zenity");
    if (c.python >= 0) fakes.add("python3", c.python);
    EXPECT_EXIT(
        {
          grixtest::enterWorld(fakes, c.display);
          grixtest::leave(dialogCommand() == c.expected ? "" : "unexpected dialog command");
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(fakes.probed("python3"), c.probesPython);
    EXPECT_FALSE(fakes.ran("zenity"));
  }
}

TEST(DialogBackend, ChosenOnceForTheProcess) {
  FakeDialogs fakes;
  fakes.add("zenity");
  EXPECT_EXIT(
      {
        grixtest::enterWorld(fakes, {});
        const Words& first = dialogCommand();
        setenv("DISPLAY", ":5", 1);
        grixtest::leave(first.empty() && &dialogCommand() == &first && dialogCommand().empty()
                            ? ""
                            : "the choice changed with the environment");
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(DialogBackend, ScriptIsEmbeddedWhole) {
  std::string source = grixtest::slurp(grixtest::sourceDir() + "/src/ui/dialog_script.py");
  ASSERT_FALSE(source.empty());
  EXPECT_EQ(kScript, source);
  EXPECT_EQ(kDialogScript[kDialogScriptSize], '\0');
}

struct TextCase {
  const char* what;
  bool zenity;
  std::string text;
  std::string shown;
};

TEST(DialogBackend, TextsAreEscapedOnlyForZenity) {
  const std::string link = "https://app.quorvane.com/x?a=1&lang=de";
  const TextCase cases[] = {
      {"zenity: markup characters", true, "a & b <i>c</i> > d", "a &amp; b &lt;i&gt;c&lt;/i&gt; &gt; d"},
      {"zenity: a link with a query", true, link, "https://app.quorvane.com/x?a=1&amp;lang=de"},
      {"zenity: backslashes survive its unescaping", true, "C:\\new\\t \\\\", "C:\\\\new\\\\t \\\\\\\\"},
      {"zenity: an entity stays literal", true, "&amp;", "&amp;amp;"},
      {"zenity: plain text and line breaks", true, "line 1\n  line 2", "line 1\n  line 2"},
      {"script: unchanged", false, "a & b <i> \\n " + link, "a & b <i> \\n " + link},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDialogs fakes;
    fakes.add(c.zenity ? "zenity" : "python3");
    EXPECT_EXIT(
        {
          grixtest::enterWorld(fakes, {nullptr, ":5"});
          grixtest::leave(dialogText(c.text) == c.shown ? "" : "got: " + dialogText(c.text));
        },
        ::testing::ExitedWithCode(0), "");
  }
  // Without any back-end the text goes to standard error as it is.
  EXPECT_EXIT(
      {
        grixtest::enterWorld(FakeDialogs(), {});
        grixtest::leave(dialogText("a & <b>") == "a & <b>" ? "" : "changed without a back-end");
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace grix
