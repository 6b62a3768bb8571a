// Telling the truth about saving: what KiCad's window titles prove, when the
// user must be asked, and what the question says.
#include "ui/save_question.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <string>
#include <vector>

#include "dialog_fakes.h"
#include "ui/kicad_windows.h"

namespace grix {
namespace {

using Words = std::vector<std::string>;

// A title counts for a sheet when it names the file without folder and extension, so "amp" fits
// /p/amp/amp.kicad_sch while "amplifier" does not. A leading star in any of the titles outweighs a
// saved editor: the starred PCB Editor alone turns the result into kSome. Without a star and
// without a named sheet the result stays kUnknown rather than kNone.
TEST(SaveQuestion, TitlesProveNothingUnsavedOnlyWhenTheyNameASheet) {
  const Words sheets{"/p/amp/amp.kicad_sch", "/p/amp/power/regulator.kicad_sch"};
  struct Case {
    const char* what;
    Words titles;
    UnsavedEdits edits;
  } cases[] = {
      {"the editor, saved", {"amp \xE2\x80\x94 Schematic Editor"}, UnsavedEdits::kNone},
      {"a sub-sheet shown, in German", {"regulator [/power/] \xE2\x80\x94 Schaltplaneditor"},
       UnsavedEdits::kNone},
      {"modified", {"*amp \xE2\x80\x94 Schematic Editor"}, UnsavedEdits::kSome},
      {"another KiCad window modified", {"amp \xE2\x80\x94 Schematic Editor", "*amp \xE2\x80\x94 PCB Editor"},
       UnsavedEdits::kSome},
      {"no window names a sheet", {"KiCad 9.0"}, UnsavedEdits::kUnknown},
      {"a longer name is another sheet", {"amplifier \xE2\x80\x94 Schematic Editor"}, UnsavedEdits::kUnknown},
      {"no windows at all", {}, UnsavedEdits::kUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(judgeTitles(c.titles, sheets), c.edits);
  }
}

TEST(SaveQuestion, AncestorsStartWithTheParentAndTitlesNeedADisplay) {
  std::vector<pid_t> pids = ancestorPids();
  ASSERT_FALSE(pids.empty());
  // The list leaves out the process itself and begins with its parent; the next check bounds it at
  // eight entries.
  EXPECT_EQ(pids[0], getppid());
  EXPECT_LE(pids.size(), 8u);
  grixtest::ScopedEnv env;
  env.set("DISPLAY", std::nullopt);
  EXPECT_FALSE(windowTitlesOf(pids));
  // An unset DISPLAY and one that cannot be opened are separate failures. Both must come back as
  // an error, not as an empty list of titles.
  env.set("DISPLAY", ":no-such-display");
  Result<std::vector<std::string>> titles = windowTitlesOf(pids);
  ASSERT_FALSE(titles);
  EXPECT_EQ(titles.error(), "the X display could not be opened");
  // No titles can be read here, so the verdict is kUnknown, and mustAskBeforeSending turns that
  // into a question instead of taking the sheets as saved.
  EXPECT_EQ(unsavedEditsInKiCad({"/p/amp.kicad_sch"}), UnsavedEdits::kUnknown);
}

TEST(SaveQuestion, AskedUnlessSavedOrProvedClean) {
  // A true first argument settles the matter even against kSome. With false, only kNone avoids the
  // question.
  EXPECT_FALSE(mustAskBeforeSending(true, UnsavedEdits::kSome));
  EXPECT_FALSE(mustAskBeforeSending(false, UnsavedEdits::kNone));
  EXPECT_TRUE(mustAskBeforeSending(false, UnsavedEdits::kUnknown));
  EXPECT_TRUE(mustAskBeforeSending(false, UnsavedEdits::kSome));
}

TEST(SaveQuestion, NewestSheetTimeAndTheQuestionText) {
  grixtest::TempDir dir;
  std::string a = dir.write("a.kicad_sch", "(kicad_sch)");
  std::string b = dir.write("b.kicad_sch", "(kicad_sch)");
  // Both times are set by hand, so the result does not hang on how fast the two files were
  // written.
  struct utimbuf old {1000000000, 1000000000}, young {1700000000, 1700000000};
  ASSERT_EQ(utime(a.c_str(), &young), 0);
  ASSERT_EQ(utime(b.c_str(), &old), 0);
  // The older file comes first and a missing one sits in the middle, so neither the first entry
  // nor a file that cannot be read may decide the result. A list holding only a missing file gives
  // an error, not a time of zero.
  Result<std::time_t> newest = newestModification({b, dir.path() + "/gone.kicad_sch", a});
  ASSERT_TRUE(newest);
  EXPECT_EQ(*newest, 1700000000);
  EXPECT_FALSE(newestModification({dir.path() + "/gone.kicad_sch"}));

  grixtest::ScopedEnv env;
  // The expected texts hold a clock time: 1700000000 is 2023-11-14 22:13 in UTC. Another zone
  // would shift it, and tzset makes the C library take up the changed TZ.
  env.set("TZ", "UTC");
  tzset();
  StringTable t;
  t.entries = {{"not_saved", "As on disk (newest {0})."}, {"unsaved_shown", "KiCad shows *."},
               {"send_question", "Send?"}, {"send_as_saved", "Send"}, {"dont_send", "Stop"},
               {"sheets_not_sent", "{0} not sent:"}, {"sheets_more", "and {0} more"},
               {"send_without", "Without them?"}};
  const std::vector<std::string> two = {"/p/a.kicad_sch (missing)", "/p/b.txt (not a KiCad schematic)"};
  // In each check the first member brings in the "not_saved" paragraph with the newest time, kSome
  // adds the "unsaved_shown" one, and the list adds the sheets left out. The closing question is
  // "Send?" when the first member is true and "Without them?" when only left-out sheets are at
  // stake.
  struct Case {
    SendCheck check;
    std::string text;
  };
  // Eleven missing sheets: the question names the first five, so that its
  // window stays on the screen with its buttons.
  std::vector<std::string> eleven;
  std::string firstFive;
  for (int i = 0; i < 11; ++i) {
    eleven.push_back("/p/s" + std::to_string(i) + ".kicad_sch (missing)");
    if (i < 5) firstFive += "\n  " + eleven.back();
  }
  // The last two cases stand on either side of the limit: eleven sheets give five names and "and 6
  // more", while exactly five are all named with no such line.
  const std::vector<Case> cases = {
      {{true, UnsavedEdits::kUnknown, 1700000000, {}}, "As on disk (newest 2023-11-14 22:13).\n\nSend?"},
      {{true, UnsavedEdits::kSome, 1700000000, {}},
       "As on disk (newest 2023-11-14 22:13).\n\nKiCad shows *.\n\nSend?"},
      {{false, UnsavedEdits::kNone, 0, two},
       "2 not sent:\n  /p/a.kicad_sch (missing)\n  /p/b.txt (not a KiCad schematic)\n\nWithout them?"},
      {{true, UnsavedEdits::kUnknown, 1700000000, {two[0]}},
       "As on disk (newest 2023-11-14 22:13).\n\n1 not sent:\n  /p/a.kicad_sch (missing)\n\nSend?"},
      {{false, UnsavedEdits::kNone, 0, eleven},
       "11 not sent:" + firstFive + "\n  and 6 more\n\nWithout them?"},
      {{false, UnsavedEdits::kNone, 0, {eleven.begin(), eleven.begin() + 5}},
       "5 not sent:" + firstFive + "\n\nWithout them?"},
  };
  for (const Case& c : cases) EXPECT_EQ(beforeSendingText(t, c.check), c.text);
  // Here kUnknown alone does not call for a question, unlike in mustAskBeforeSending: with the
  // first member false and no sheet left out there is nothing to ask.
  EXPECT_FALSE((SendCheck{false, UnsavedEdits::kUnknown, 0, {}}.needsAsking()));
  grixtest::Scripted dialogs("zenity", {"no"});
  Result<bool> send = askBeforeSending(dialogs, t, cases[0].check);
  // The result holds two things: that the question could be put at all, and then the answer. A
  // "no" is therefore a success carrying false, not an error.
  ASSERT_TRUE(send);
  EXPECT_FALSE(*send);
  EXPECT_EQ(dialogs.calls, Words{"question Quorvane|As on disk (newest 2023-11-14 22:13).\n\nSend?"});
}

}  // namespace
}  // namespace grix
