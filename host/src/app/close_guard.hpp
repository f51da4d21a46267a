// Closing the window while a focus session runs: the page tells the host
// when closing would lose one (window.set_close_guard); the student's close
// is then answered with a question (save and quit / keep studying / quit
// without saving), and "save and quit" has the page save the session through
// its normal recording path before the host quits (window.close_saved),
// within a deadline. A failed or late save is told to the student, who
// chooses to quit anyway or stay.
//
// This is the decision logic only: the dialogs, the page and the quitting
// are reached through CloseActions, so it runs the same on every shell and
// in the tests. Everything runs on the main loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/shell.hpp"

namespace mb::app {

// A question in a native dialog: its buttons in the order shown.
using CloseQuestion = platform::Question;

// The buttons of the first question, by index.
enum class CloseChoice : std::size_t { SaveAndQuit = 0, KeepStudying = 1, QuitWithoutSaving = 2 };
// The buttons of the question after a failed save, by index.
enum class AfterFailure : std::size_t { StayOpen = 0, QuitAnyway = 1 };

CloseQuestion close_question();
// `detail` is what the page said went wrong (may be empty); `timed_out`
// when the page did not answer in time.
CloseQuestion not_saved_question(const std::string& detail, bool timed_out);

// The host event the page receives to save: {"request": N}.
inline constexpr std::string_view kSaveEvent = "close.save";

class CloseActions {
 public:
  virtual ~CloseActions() = default;
  // The page load the window shows now.
  virtual std::uint64_t current_page() const = 0;
  // Shows `question`; `done(index)` later, on the main loop.
  virtual void ask(const CloseQuestion& question, std::function<void(std::size_t)> done) = 0;
  // Sends the save event with `request` to page load `page`.
  virtual void ask_page_to_save(std::uint64_t page, std::uint64_t request) = 0;
  // Calls CloseGuard::save_deadline_passed(request) after `after`, on the main loop.
  virtual void start_deadline(std::uint64_t request, std::chrono::milliseconds after) = 0;
  // Closes the window for good; the host then ends.
  virtual void quit() = 0;
};

class CloseGuard {
 public:
  enum class State { Idle, Asking, Saving, Reporting, Quitting };

  static constexpr std::chrono::milliseconds kSaveDeadline{std::chrono::seconds(20)};

  explicit CloseGuard(CloseActions& actions, std::chrono::milliseconds save_deadline = kSaveDeadline)
      : actions_(actions), save_deadline_(save_deadline) {}

  // From the page: whether closing now would lose a running focus session.
  void set_guarded(std::uint64_t page, bool on);
  // True while the page shown now has the guard on.
  bool guarded() const;

  // The student asked to close the window. True: let it close now (nothing
  // to lose). False: it stays while the student is asked (or while a save
  // already asked for runs).
  bool close_requested();

  // From the page: the save asked for with `request` ended. An answer from
  // another page or for another request is refused.
  host::Status page_saved(std::uint64_t page, std::uint64_t request, bool ok, const std::string& error);

  // The save asked for with `request` did not answer in time.
  void save_deadline_passed(std::uint64_t request);

  State state() const { return state_; }

 private:
  void chosen(std::size_t button);
  void report_failure(const std::string& detail, bool timed_out);
  void quit();

  CloseActions& actions_;
  std::chrono::milliseconds save_deadline_;
  State state_ = State::Idle;
  bool on_ = false;
  std::uint64_t guard_page_ = 0;
  std::uint64_t save_page_ = 0;
  std::uint64_t request_ = 0;  // the save asked for last
};

}  // namespace mb::app
