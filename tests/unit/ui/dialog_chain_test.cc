// The chain of back-ends: a failure hands the same dialog to the next
// back-end, is told to the note and is not tried again; a cancel or a "no"
// is the user's answer and goes no further; back-ends that cannot ask are
// passed over for forms and questions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialog_fakes.h"
#include "ui/dialogs.h"

namespace grix {
namespace {

using grixtest::Scripted;
using Words = std::vector<std::string>;

struct World {
  Scripted* first;
  Scripted* second;
  Scripted* shower;  // a notification: shows, cannot ask
  Words notes;
  std::unique_ptr<Dialogs> chain;

  World(Words firstAnswers, Words secondAnswers) {
    auto a = std::make_unique<Scripted>("zenity", firstAnswers);
    auto b = std::make_unique<Scripted>("script", secondAnswers);
    auto c = std::make_unique<Scripted>("notification", Words{}, false);
    first = a.get();
    second = b.get();
    shower = c.get();
    std::vector<std::unique_ptr<Dialogs>> all;
    all.push_back(std::move(a));
    all.push_back(std::move(b));
    all.push_back(std::move(c));
    chain = chainOf(std::move(all), [this](const std::string& n) { notes.push_back(n); });
  }
};

TEST(DialogChain, AFailureHandsOverAndIsNotTriedAgain) {
  World w({"fail"}, {});
  FormRequest request{"T", "text", "E", "C", "Send", "Cancel", ""};
  Result<FormAnswers> r = w.chain->form(request);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->cancelled);
  EXPECT_EQ(w.notes, Words{"dialog zenity failed: broke; trying script"});
  ASSERT_TRUE(w.chain->message(MessageKind::kWarning, "Q", "m"));
  EXPECT_EQ(w.first->calls, Words{"form T|Send"});
  EXPECT_EQ(w.second->calls, (Words{"form T|Send", "warning Q|m"}));
}

TEST(DialogChain, TheUsersAnswerGoesNoFurther) {
  World cancelled({"cancel"}, {});
  FormRequest request{"T", "text", "E", "C", "Send", "Cancel", ""};
  Result<FormAnswers> r = cancelled.chain->form(request);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->cancelled);
  EXPECT_TRUE(cancelled.second->calls.empty());
  EXPECT_TRUE(cancelled.notes.empty());

  World no({"no"}, {});
  Result<bool> answer = no.chain->question({"Q", "send?", "Send", "Stop"});
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
  EXPECT_TRUE(no.second->calls.empty());
}

TEST(DialogChain, OnlyBackEndsThatAskAreAskedAndTheLastResortStillShows) {
  World w({"fail", "fail"}, {"fail", "fail"});
  Result<bool> asked = w.chain->question({"Q", "send?", "Send", "Stop"});
  EXPECT_FALSE(asked);
  EXPECT_EQ(asked.error(), "no dialog back-end could ask");
  EXPECT_TRUE(w.shower->calls.empty());
  // The notification cannot ask: nothing more is tried after the script.
  EXPECT_EQ(w.notes, (Words{"dialog zenity failed: broke; trying script",
                            "dialog script failed: broke; trying nothing more"}));
  // A message still reaches the user through the notification.
  ASSERT_TRUE(w.chain->message(MessageKind::kError, "Quorvane", "No email is stored yet."));
  EXPECT_EQ(w.shower->calls, Words{"error Quorvane|No email is stored yet."});
}

TEST(DialogChain, TheNoteNamesTheBackEndThatReallyTakesOver) {
  std::vector<std::unique_ptr<Dialogs>> all;
  all.push_back(std::make_unique<Scripted>("zenity", Words{"fail"}));
  all.push_back(std::make_unique<Scripted>("script", Words{}, true, false));  // not installed
  all.push_back(std::make_unique<Scripted>("kdialog", Words{}));
  Words notes;
  auto chain = chainOf(std::move(all), [&](const std::string& n) { notes.push_back(n); });
  ASSERT_TRUE(chain->message(MessageKind::kError, "Q", "x"));
  EXPECT_EQ(notes, Words{"dialog zenity failed: broke; trying kdialog"});
}

TEST(DialogChain, UnusableBackEndsAreSkippedSilentlyAndNotesGoToTheOneThatAnswered) {
  std::vector<std::unique_ptr<Dialogs>> all;
  all.push_back(std::make_unique<Scripted>("zenity", Words{}, true, false));
  auto terminal = std::make_unique<Scripted>("terminal", Words{});
  Scripted* t = terminal.get();
  all.push_back(std::move(terminal));
  Words notes;
  auto chain = chainOf(std::move(all), [&](const std::string& n) { notes.push_back(n); });
  ASSERT_TRUE(chain->form({"T", "x", "E", "C", "Save", "Cancel", ""}));
  chain->note("Saved: a@b");
  EXPECT_EQ(t->calls, (Words{"form T|Save", "note Saved: a@b"}));
  EXPECT_TRUE(notes.empty());
}

}  // namespace
}  // namespace grix
