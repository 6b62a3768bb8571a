// The settings form's pure parts: the layout of its text (what a user reads
// and what the links sit under), the reading of a form's output, and the
// verdict on two answers.  The dialog and terminal forms themselves are run
// for real by the end-to-end tests.
#include "ui/settings_form.h"

#include <gtest/gtest.h>

#include "foundation/places.h"

namespace grix {
namespace {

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
  const std::string hint = "Run " + ownExePath() + " --settings";
  EXPECT_EQ(settingsText(t, "", ""), "H\n\nI\nJ\n\nSent to app.quorvane.com and {0}\n\nS\n\n"
                                     "C:\n\n\nL:\n\n\n" + hint + "\n\n" + banner);
  EXPECT_EQ(settingsText(t, "https://a/c", "https://a/l"),
            "H\n\nI\nJ\n\nSent to app.quorvane.com and {0}\n\nS\n\n"
            "C:\nhttps://a/c\n\nL:\nhttps://a/l\n\n" + hint + "\n\n" + banner);
}

TEST(SettingsForm, TextOfAnEmptyTableShowsTheKeys) {
  std::string text = settingsText(StringTable{}, "", "");
  EXPECT_EQ(text.substr(0, text.find("linux_settings_hint")),
            "heading\n\nintro\n\noffsite\n\nsave_first\n\ncda_link:\n\n\nlearn_link:\n\n\n");
  EXPECT_NE(text.back(), '\n');
}

TEST(SettingsForm, FormatOneReplacesTheFirstPlaceholderOnly) {
  struct Case {
    const char* text;
    const char* argument;
    const char* expected;
  } cases[] = {
      {"Grix {0}", "settings", "Grix settings"},
      {"{0}{0}", "a", "a{0}"},
      {"no placeholder", "dropped", "no placeholder"},
      {"{0", "x", "{0"},
      {"x {0}", "{0}", "x {0}"},
      {"", "x", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatOne(c.text, c.argument), c.expected);
  }
}

TEST(SettingsForm, FormOutputSplitsAtTheFirstBar) {
  struct Case {
    const char* output;
    const char* first;
    const char* second;
  } cases[] = {
      {"a@b|a@b\n", "a@b", "a@b"},
      {"a@b|a@b\r\n\n", "a@b", "a@b"},
      {"x|y|z\n", "x", "y|z"},
      {"|\n", "", ""},
      {"only\n", "only", ""},
      {"\n", "", ""},
      {"", "", ""},
      {" a@b |a@b\n", " a@b ", "a@b"},
      {"a\nb|c\n", "a\nb", "c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    std::string first = "stale", second = "stale";
    splitAnswers(c.output, first, second);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
}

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
      {"", "", Answers::kRejected},
      {"ab", "ab", Answers::kRejected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "|" + c.second);
    EXPECT_EQ(judgeAnswers(c.first, c.second), c.verdict);
  }
}

}  // namespace
}  // namespace grix
