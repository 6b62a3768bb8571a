// The settings form: the layout of its text (what a user reads and what the
// links sit under), the reading of a form's output, the verdict on two
// answers, and what the form tells the user about a refusal.  The real
// windows and the terminal are driven by the end-to-end tests.
#include "ui/settings_form.h"

#include <gtest/gtest.h>

#include "dialog_fakes.h"
#include "foundation/places.h"
#include "ui/dialog_program.h"

namespace grix {
namespace {

// "offsite" carries {0} twice on purpose: the expected texts show that only the first one is
// filled in and the second stays as written.
StringTable formTable() {
  StringTable t;
  t.entries = {{"heading", "H"},        {"intro", "I\nJ"},   {"offsite", "Sent to {0} and {0}"},
               {"save_first", "S"},     {"cda_link", "C"},    {"learn_link", "L"},
               {"linux_settings_hint", "Run {0}"}};
  return t;
}

TEST(SettingsForm, TextLayoutKeepsEmptyLinkLinesAndEndsWithTheBanner) {
  StringTable t = formTable();
  const std::string banner = "Grix 1.3.2  \xC2\xA9 Quorvane. All rights reserved.";
  // The hint names the running program by its own path, which differs from machine to machine, so
  // it has to be built here.
  const std::string hint = "Run " + ownExePath() + " --settings";
  // With an empty link the line under its label stays, so "C:" is followed by the empty link line
  // and then the usual blank line. Both layouts thus have the same number of lines.
  EXPECT_EQ(settingsText(t, "", ""), "H\n\nI\nJ\n\nSent to app.quorvane.com and {0}\n\nS\n\n"
                                     "C:\n\n\nL:\n\n\n" + hint + "\n\n" + banner);
  EXPECT_EQ(settingsText(t, "https://a/c", "https://a/l"),
            "H\n\nI\nJ\n\nSent to app.quorvane.com and {0}\n\nS\n\n"
            "C:\nhttps://a/c\n\nL:\nhttps://a/l\n\n" + hint + "\n\n" + banner);
}

TEST(SettingsForm, TextOfAnEmptyTableShowsTheKeys) {
  // A key without an entry stands in for its own text, and the link labels still get their colon.
  // The comparison stops at the hint's key; of the rest only the ending is checked, which must not
  // be a line feed.
  std::string text = settingsText(StringTable{}, "", "");
  EXPECT_EQ(text.substr(0, text.find("linux_settings_hint")),
            "heading\n\nintro\n\noffsite\n\nsave_first\n\ncda_link:\n\n\nlearn_link:\n\n\n");
  EXPECT_NE(text.back(), '\n');
}

TEST(SettingsForm, FormOutputSplitsAtTheFirstSeparator) {
  // The literals are split after \x1f because a hex escape takes in every hex digit that follows:
  // "\x1fa" would be read as one character. The cases show that all line ends at the end are
  // dropped, blanks are kept, and a second separator belongs to the second answer.
  struct Case {
    const char* output;
    const char* first;
    const char* second;
  } cases[] = {
      {"a@b\x1f" "a@b\n", "a@b", "a@b"},
      {"a@b\x1f" "a@b\r\n\n", "a@b", "a@b"},
      {"a|b@x.org\x1f" "a|b@x.org\n", "a|b@x.org", "a|b@x.org"},
      {"x\x1f" "y\x1f" "z\n", "x", "y\x1f" "z"},
      {"only\n", "only", ""},
      {"", "", ""},
      {" a@b \x1f" "a@b\n", " a@b ", "a@b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    // Starting from "stale" proves that both strings are overwritten, also when the output is
    // empty or has no separator.
    std::string first = "stale", second = "stale";
    splitFormOutput(c.output, '\x1f', first, second);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
}

// Nothing is trimmed or folded to one case, so a trailing blank or a capital letter is a mismatch.
// One empty answer beside a filled one is a mismatch too; kEmpty needs both empty. An address
// needs no more than an "@".
TEST(SettingsForm, AnswersAreJudgedByteForByte) {
  struct Case {
    const char* first;
    const char* second;
    Answers verdict;
  } cases[] = {
      {"a@b", "a@b", Answers::kAccepted},
      {"@", "@", Answers::kAccepted},
      {" a@b", " a@b", Answers::kAccepted},
      {"a@b", "a@b ", Answers::kMismatch},
      {"A@b", "a@b", Answers::kMismatch},
      {"a@b", "", Answers::kMismatch},
      {"", "", Answers::kEmpty},
      {"ab", "ab", Answers::kNoAt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "|" + c.second);
    EXPECT_EQ(judgeAnswers(c.first, c.second), c.verdict);
  }
}

TEST(SettingsForm, ARefusalIsShownWithItsReason) {
  StringTable t;
  t.entries = {{"title", "Grix - {0}"}, {"save", "Save"}, {"email_mismatch", "differ"},
               {"email_empty", "empty"}, {"email_invalid", "no at"}};
  // Scripted's form() splits `typed` at its first bar, so "|" stands for two empty answers, while
  // "cancel" comes back as a cancelled form.
  struct Case {
    const char* typed;
    SettingsOutcome::Kind kind;
    std::vector<std::string> shown;
  } cases[] = {
      {"me@x.org|me@x.org", SettingsOutcome::kAccepted, {}},
      {"me@x.org|me@x.com", SettingsOutcome::kRefused, {"warning Quorvane|differ"}},
      {"|", SettingsOutcome::kRefused, {"warning Quorvane|empty"}},
      {"me.x.org|me.x.org", SettingsOutcome::kRefused, {"warning Quorvane|no at"}},
      {"cancel", SettingsOutcome::kCancelled, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    grixtest::Scripted dialogs("zenity", {c.typed});
    Result<SettingsOutcome> r = showSettings(dialogs, t, "", "", "settings", "save", "");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, c.kind);
    // Exactly one form is expected, followed by at most one warning: a refusal is explained and
    // returned to the caller, and the form is not opened again within the same call.
    std::vector<std::string> expected{"form Grix - settings|Save"};
    expected.insert(expected.end(), c.shown.begin(), c.shown.end());
    EXPECT_EQ(dialogs.calls, expected);
    if (c.kind == SettingsOutcome::kAccepted) {
      EXPECT_EQ(r->email, "me@x.org");
    }
  }
  // This back-end cannot ask, and its form() would answer "notification cannot ask". The error
  // expected below is a different one, which tells the user how to set the email from a terminal.
  grixtest::Scripted nobody("notification", {}, false);
  Result<SettingsOutcome> r = showSettings(nobody, t, "", "", "settings", "save", "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No email is stored yet. Run `grix --settings` in a terminal once to set it.");
}

}  // namespace
}  // namespace grix
