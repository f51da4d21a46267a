// The decision logic of closing the window while a focus session runs
// (app/close_guard.hpp), through a stand-in for the shell and the page.
#include "app/close_guard.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using mb::app::AfterFailure;
using mb::app::CloseChoice;
using mb::app::CloseGuard;
using mb::app::CloseQuestion;

// The shell reports a button by its position, so an enumerator's value must equal its button's
// place in CloseQuestion::buttons.
constexpr std::size_t index(CloseChoice c) { return static_cast<std::size_t>(c); }
constexpr std::size_t index(AfterFailure c) { return static_cast<std::size_t>(c); }

// Records what the guard asks for and answers nothing by itself, so each test plays the student,
// the page and the clock in the order it wants: press() for a button, page_saved() for the page,
// save_deadline_passed() for the timer.
class FakeActions final : public mb::app::CloseActions {
 public:
  std::uint64_t current_page() const override { return page; }
  // Only the latest callback is kept, but every question is, so the size of asked tells whether a
  // new one was opened.
  void ask(const CloseQuestion& question, std::function<void(std::size_t)> done) override {
    asked.push_back(question);
    pending = std::move(done);
  }
  void ask_page_to_save(std::uint64_t p, std::uint64_t request) override { save_requests.emplace_back(p, request); }
  void start_deadline(std::uint64_t request, std::chrono::milliseconds after) override {
    deadlines.emplace_back(request, after);
  }
  // A count rather than a flag, so that quitting twice for one close would show.
  void quit() override { ++quits; }

  // The student presses a button of the question shown.
  void press(std::size_t button) {
    // A failed ASSERT leaves only press(), not the test that called it.
    ASSERT_TRUE(pending) << "no question is shown";
    // Moved out and cleared before the call: should the guard ask again from inside done, the
    // nested ask() stores its callback in pending, and clearing afterwards would wipe it. A second
    // press without a new question fails above.
    auto done = std::move(pending);
    pending = nullptr;
    done(button);
  }

  // Tests that leave this alone guard page 1 to match it.
  std::uint64_t page = 1;
  std::vector<CloseQuestion> asked;
  std::function<void(std::size_t)> pending;
  // Page first, then request number.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> save_requests;
  // Request number and time allowed; nothing counts the time down.
  std::vector<std::pair<std::uint64_t, std::chrono::milliseconds>> deadlines;
  int quits = 0;
};

TEST(CloseGuard, WithNothingToLoseTheWindowClosesAtOnce) {
  FakeActions actions;
  CloseGuard guard(actions);
  EXPECT_TRUE(guard.close_requested());
  EXPECT_TRUE(actions.asked.empty());
  EXPECT_EQ(actions.quits, 0) << "the shell closes the window itself";

  // The page turned its guard off again (paused, short, a break, finished).
  FakeActions after;
  CloseGuard off(after);
  off.set_guarded(1, true);
  off.set_guarded(1, false);
  EXPECT_TRUE(off.close_requested());
  EXPECT_TRUE(after.asked.empty());
}

TEST(CloseGuard, ARunningSessionAsksWithThreeClearChoices) {
  FakeActions actions;
  CloseGuard guard(actions);
  guard.set_guarded(1, true);
  EXPECT_FALSE(guard.close_requested());
  ASSERT_EQ(actions.asked.size(), 1u);
  const CloseQuestion& q = actions.asked[0];
  // The order is part of the contract, since the answer comes back as a position: 0 saves, 1 keeps
  // studying, 2 quits.
  EXPECT_EQ(q.buttons, (std::vector<std::string>{"Save and quit", "Keep studying", "Quit without saving"}));
  EXPECT_EQ(q.buttons[index(CloseChoice::SaveAndQuit)], "Save and quit");
  EXPECT_EQ(q.buttons[q.cancel_button], "Keep studying") << "Escape keeps studying";
  EXPECT_EQ(q.buttons[q.default_button], "Save and quit");
  EXPECT_FALSE(q.title.empty());
  EXPECT_FALSE(q.text.empty());
  // A second close while asked shows nothing new and keeps the window.
  EXPECT_FALSE(guard.close_requested());
  EXPECT_EQ(actions.asked.size(), 1u);
}

TEST(CloseGuard, KeepStudyingLeavesEverythingAsItWas) {
  FakeActions actions;
  CloseGuard guard(actions);
  guard.set_guarded(1, true);
  EXPECT_FALSE(guard.close_requested());
  actions.press(index(CloseChoice::KeepStudying));
  EXPECT_EQ(guard.state(), CloseGuard::State::Idle);
  EXPECT_EQ(actions.quits, 0);
  EXPECT_TRUE(actions.save_requests.empty());
  // Keeping on does not drop the guard, which is why the close below asks a second time.
  EXPECT_TRUE(guard.guarded());
  // The next close asks again.
  EXPECT_FALSE(guard.close_requested());
  EXPECT_EQ(actions.asked.size(), 2u);
}

TEST(CloseGuard, QuitWithoutSavingQuitsAndAsksThePageNothing) {
  FakeActions actions;
  CloseGuard guard(actions);
  guard.set_guarded(1, true);
  EXPECT_FALSE(guard.close_requested());
  actions.press(index(CloseChoice::QuitWithoutSaving));
  EXPECT_EQ(actions.quits, 1);
  EXPECT_TRUE(actions.save_requests.empty());
  EXPECT_EQ(guard.state(), CloseGuard::State::Quitting);
  // Page 1 is still guarded here; the Quitting state alone lets the window go without another
  // question.
  EXPECT_TRUE(guard.close_requested()) << "the window is let go";
}

TEST(CloseGuard, SaveAndQuitWaitsForThePagesConfirmation) {
  FakeActions actions;
  // An odd time and, below, page 4 instead of the starting 1 show that the guard passes on the
  // values it was given.
  CloseGuard guard(actions, std::chrono::milliseconds(1234));
  actions.page = 4;
  guard.set_guarded(4, true);
  EXPECT_FALSE(guard.close_requested());
  actions.press(index(CloseChoice::SaveAndQuit));
  ASSERT_EQ(actions.save_requests.size(), 1u);
  EXPECT_EQ(actions.save_requests[0].first, 4u);
  const std::uint64_t request = actions.save_requests[0].second;
  ASSERT_EQ(actions.deadlines.size(), 1u);
  // The save request and its deadline carry the same number, which ties a later answer or timeout
  // to this attempt.
  EXPECT_EQ(actions.deadlines[0], std::make_pair(request, std::chrono::milliseconds(1234)));
  EXPECT_EQ(actions.quits, 0) << "not before the page saved";
  EXPECT_FALSE(guard.close_requested()) << "a close while saving waits for the save";

  // Answers of another page or another request change nothing.
  EXPECT_FALSE(guard.page_saved(3, request, true, {}).ok());
  // Both numbers must match. The call above has the right request but page 3, this one the right
  // page but a request one too high. The save stays pending after both, as the accepted answer
  // below shows.
  EXPECT_FALSE(guard.page_saved(4, request + 1, true, {}).ok());
  EXPECT_EQ(actions.quits, 0);

  EXPECT_TRUE(guard.page_saved(4, request, true, {}).ok());
  EXPECT_EQ(actions.quits, 1);
  // The deadline passing later does nothing more.
  guard.save_deadline_passed(request);
  EXPECT_EQ(actions.asked.size(), 1u);
  EXPECT_EQ(actions.quits, 1);
}

TEST(CloseGuard, AFailedSaveIsToldAndTheStudentChooses) {
  FakeActions actions;
  CloseGuard guard(actions);
  guard.set_guarded(1, true);
  EXPECT_FALSE(guard.close_requested());
  actions.press(index(CloseChoice::SaveAndQuit));
  const std::uint64_t request = actions.save_requests.at(0).second;
  // Here ok() means that the answer belongs to the pending save, not that the save worked: a
  // reported failure is accepted too, and leads to a second question instead of quit().
  EXPECT_TRUE(guard.page_saved(1, request, false, "The cloud could not be reached.").ok());
  EXPECT_EQ(actions.quits, 0) << "never quits silently on a failed save";
  ASSERT_EQ(actions.asked.size(), 2u);
  const CloseQuestion& told = actions.asked[1];
  EXPECT_NE(told.text.find("The cloud could not be reached."), std::string::npos) << told.text;
  EXPECT_EQ(told.buttons[index(AfterFailure::StayOpen)], "Stay open");
  EXPECT_EQ(told.buttons[index(AfterFailure::QuitAnyway)], "Quit anyway");
  EXPECT_EQ(told.cancel_button, index(AfterFailure::StayOpen));

  // Stay open: the window stays, and a later close asks from the start.
  actions.press(index(AfterFailure::StayOpen));
  EXPECT_EQ(actions.quits, 0);
  EXPECT_EQ(guard.state(), CloseGuard::State::Idle);
  EXPECT_FALSE(guard.close_requested());
  EXPECT_EQ(actions.asked.back().buttons.size(), 3u);
  actions.press(index(CloseChoice::SaveAndQuit));
  const std::uint64_t second = actions.save_requests.at(1).second;
  // A new attempt takes a new number, so a late answer to the first cannot settle the second.
  EXPECT_NE(second, request);
  EXPECT_TRUE(guard.page_saved(1, second, false, "offline").ok());
  actions.press(index(AfterFailure::QuitAnyway));
  EXPECT_EQ(actions.quits, 1);
}

TEST(CloseGuard, APageThatDoesNotAnswerInTimeIsToldToo) {
  FakeActions actions;
  CloseGuard guard(actions);
  guard.set_guarded(1, true);
  EXPECT_FALSE(guard.close_requested());
  actions.press(index(CloseChoice::SaveAndQuit));
  const std::uint64_t request = actions.save_requests.at(0).second;
  guard.save_deadline_passed(request + 1);  // an older deadline
  EXPECT_EQ(actions.asked.size(), 1u);
  guard.save_deadline_passed(request);
  ASSERT_EQ(actions.asked.size(), 2u);
  EXPECT_NE(actions.asked[1].text.find("taking too long"), std::string::npos) << actions.asked[1].text;
  // The save answering late, while the student reads that, is not taken.
  EXPECT_FALSE(guard.page_saved(1, request, true, {}).ok());
  // Had the late answer been taken, the guard would have quit under an open question.
  EXPECT_EQ(actions.quits, 0);
  actions.press(index(AfterFailure::QuitAnyway));
  EXPECT_EQ(actions.quits, 1);
}

TEST(CloseGuard, AGuardOfAPageNoLongerShownCountsForNothing) {
  FakeActions actions;
  CloseGuard guard(actions);
  guard.set_guarded(1, true);
  actions.page = 2;  // the page was loaded again: its timer starts afresh
  // No set_guarded(1, false) was sent: the guard lapses because current_page() no longer gives the
  // number it was set for.
  EXPECT_FALSE(guard.guarded());
  EXPECT_TRUE(guard.close_requested());
  EXPECT_TRUE(actions.asked.empty());
}

TEST(CloseGuard, ASessionThatEndedWhileAskedQuitsWithoutASave) {
  FakeActions actions;
  CloseGuard guard(actions);
  guard.set_guarded(1, true);
  EXPECT_FALSE(guard.close_requested());
  guard.set_guarded(1, false);  // the phase finished and saved itself meanwhile
  // Whether there is anything to save is decided when the button is pressed, not when the question
  // was opened, so this goes straight to quit() with no save to wait for.
  actions.press(index(CloseChoice::SaveAndQuit));
  EXPECT_TRUE(actions.save_requests.empty());
  EXPECT_EQ(actions.quits, 1);
}

TEST(CloseGuard, ClosingTheDialogItselfKeepsStudying) {
  FakeActions actions;
  CloseGuard guard(actions);
  guard.set_guarded(1, true);
  EXPECT_FALSE(guard.close_requested());
  actions.press(actions.asked[0].cancel_button);
  EXPECT_EQ(actions.quits, 0);
  EXPECT_EQ(guard.state(), CloseGuard::State::Idle);
  // An index no button has counts as keeping the window too.
  EXPECT_FALSE(guard.close_requested());
  // Far past the three buttons: an unexpected index must fall to the choice that loses nothing.
  actions.press(99);
  EXPECT_EQ(actions.quits, 0);
  EXPECT_EQ(guard.state(), CloseGuard::State::Idle);
}

}  // namespace
