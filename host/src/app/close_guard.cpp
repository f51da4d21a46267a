/*
 * Decides whether a close request may go through, as a state machine driven by the user's answers,
 * the page's save result and a deadline. A guarded close moves from Idle to Asking, then perhaps
 * to Saving, and a failed or late save moves on to Reporting. Each callback first checks that the
 * state it belongs to still holds, so late or repeated answers change nothing. Quitting is final,
 * while the other paths lead back to Idle, where a new close asks again.
 */
#include "app/close_guard.hpp"

namespace mb::app {

// The button order must match the CloseChoice values, because chosen casts the index straight back
// to that enum.
CloseQuestion close_question() {
  return CloseQuestion{
      .title = "Save your focus session?",
      .text = "A focus session is running. If Mossbright closes now without saving, this session's time is lost.",
      .buttons = {"Save and quit", "Keep studying", "Quit without saving"},
      .default_button = static_cast<std::size_t>(CloseChoice::SaveAndQuit),
      .cancel_button = static_cast<std::size_t>(CloseChoice::KeepStudying),
  };
}

CloseQuestion not_saved_question(const std::string& detail, bool timed_out) {
  std::string text;
  if (timed_out) {
    text = "Saving is taking too long, so Mossbright cannot tell whether your session was saved. If you quit now, "
           "it may be lost.";
  } else {
    text = "Mossbright could not save your focus session.";
    if (!detail.empty()) text += "\n\n" + detail;
  }
  return CloseQuestion{
      .title = "Your session is not saved yet",
      .text = std::move(text),
      .buttons = {"Stay open", "Quit anyway"},
      .default_button = static_cast<std::size_t>(AfterFailure::StayOpen),
      .cancel_button = static_cast<std::size_t>(AfterFailure::StayOpen),
  };
}

// The page is stored with the flag so that a guard lapses by itself once another page load is
// shown, even if the old page never turned it off.
void CloseGuard::set_guarded(std::uint64_t page, bool on) {
  on_ = on;
  guard_page_ = page;
}

bool CloseGuard::guarded() const { return on_ && guard_page_ == actions_.current_page(); }

bool CloseGuard::close_requested() {
  switch (state_) {
    case State::Quitting:
      return true;
    case State::Asking:
    case State::Saving:
    case State::Reporting:
      return false;  // already being answered
    case State::Idle:
      break;
  }
  if (!guarded()) {
    // Recorded before returning true, so a repeated close request is let through without a
    // question.
    state_ = State::Quitting;
    return true;
  }
  state_ = State::Asking;
  actions_.ask(close_question(), [this](std::size_t button) { chosen(button); });
  return false;
}

void CloseGuard::chosen(std::size_t button) {
  if (state_ != State::Asking) return;
  switch (static_cast<CloseChoice>(button)) {
    case CloseChoice::SaveAndQuit:
      // The session ended by itself while the student was asked (its phase
      // finished and saved, or the page was replaced): nothing left to save.
      if (!guarded()) return quit();
      // The state and request number are set before the page is asked, so even an immediate answer
      // is accepted.
      state_ = State::Saving;
      save_page_ = guard_page_;
      // A new number per save tells attempts apart: if request 1 times out and the user tries
      // again, request 2 is awaited and a late answer to 1 is refused.
      ++request_;
      actions_.ask_page_to_save(save_page_, request_);
      actions_.start_deadline(request_, save_deadline_);
      return;
    case CloseChoice::QuitWithoutSaving:
      return quit();
    case CloseChoice::KeepStudying:
    default:
      state_ = State::Idle;
      return;
  }
}

host::Status CloseGuard::page_saved(std::uint64_t page, std::uint64_t request, bool ok, const std::string& error) {
  if (state_ != State::Saving || request != request_ || page != save_page_) {
    return host::Error{"no save of request " + std::to_string(request) + " is awaited"};
  }
  if (ok) {
    quit();
  } else {
    report_failure(error, false);
  }
  return host::ok_status();
}

void CloseGuard::save_deadline_passed(std::uint64_t request) {
  // The deadline is not cancelled when a save ends, so it may fire after that; the state and
  // number checks make it harmless then.
  if (state_ != State::Saving || request != request_) return;
  report_failure({}, true);
}

void CloseGuard::report_failure(const std::string& detail, bool timed_out) {
  // Leaving Saving first means that a save result arriving while this question is open is refused
  // and does not quit.
  state_ = State::Reporting;
  actions_.ask(not_saved_question(detail, timed_out), [this](std::size_t button) {
    if (state_ != State::Reporting) return;
    if (static_cast<AfterFailure>(button) == AfterFailure::QuitAnyway) return quit();
    state_ = State::Idle;
  });
}

void CloseGuard::quit() {
  state_ = State::Quitting;
  actions_.quit();
}

}  // namespace mb::app
