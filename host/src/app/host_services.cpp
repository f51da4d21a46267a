#include "app/host_services.hpp"

#include <iostream>
#include <thread>

#include "bridge/page_scripts.hpp"
#include "core/window_config.hpp"

// MB_HAVE_SIGNIN is set by the build when the sign-in library is part of it.
#ifdef MB_HAVE_SIGNIN
#include "signin/google_login.hpp"
#endif

#ifdef MB_TEST_HOOKS
#include <charconv>
#include <cstdlib>
#include <cstring>
#endif

namespace mb::app {

#if defined(MB_HAVE_SIGNIN) && defined(MB_TEST_HOOKS)
namespace {

// Test-hook build only: MB_TEST_LOGIN_DEADLINE_MS (1 to 600000) shortens the
// wait for the browser so the desktop tests can see a time-out in seconds.
// Anything else keeps the normal deadline.
signin::LoginOptions test_login_options() {
  signin::LoginOptions options;
  const char* text = std::getenv("MB_TEST_LOGIN_DEADLINE_MS");
  if (text == nullptr) return options;
  long long ms = 0;
  const char* end = text + std::strlen(text);
  const auto [ptr, ec] = std::from_chars(text, end, ms);
  if (ec == std::errc() && ptr == end && ms >= 1 && ms <= 600'000) options.deadline = std::chrono::milliseconds(ms);
  return options;
}

}  // namespace
#endif

void ShellServices::run_blocking(std::function<bridge::Answer()> work, std::function<void(bridge::Answer)> then) {
  platform::Shell& shell = shell_;
  pool_.submit([&shell, work = std::move(work), then = std::move(then)]() mutable {
    bridge::Answer answer = bridge::Answer::failure("the blocking task failed");
    try {
      answer = work();
    } catch (const std::exception& e) {
      answer = bridge::Answer::failure(std::string("the blocking task failed: ") + e.what());
    } catch (...) {
    }
    shell.post([then = std::move(then), answer = std::move(answer)] { then(answer); });
  });
}

bridge::Answer ShellServices::google_login(const std::string& client_id, const std::string& client_secret) {
#ifdef MB_HAVE_SIGNIN
  platform::Shell& shell = shell_;
  const signin::UrlOpener opener = [&shell](const std::string& url) -> signin::OpenOutcome {
    const host::Status opened = shell.open_url(url);
    return opened ? signin::OpenOutcome(true) : signin::OpenOutcome::failed(opened.error());
  };
  const std::optional<std::string> base = oauth_base();
  const signin::LoginEndpoints endpoints = base ? signin::endpoints_at(*base) : signin::default_endpoints();
#ifdef MB_TEST_HOOKS
  signin::LoginOptions options = test_login_options();
#else
  signin::LoginOptions options;
#endif
  // Without a browser the page shows the address to open by hand, and the
  // sign-in waits for it as usual.
  const std::uint64_t id = manual_sign_ins_.begin();
  options.address_ready = [this, id](const std::string& url) { manual_sign_ins_.offer(id, {url, {}}); };
  options.browser_not_opened = [this, id](const signin::ManualSignIn& manual) {
    // The reason is for the log; the page words it for the student.
    std::cerr << "Mossbright: the browser did not open for sign-in: " << manual.reason << std::endl;
    manual_sign_ins_.offer(id, manual);
  };
  options.browser_returned = [&shell] {
    shell.post([&shell] { shell.restore_and_focus(host::kMainWindow.label); });
  };
  auto result = signin::google_login(client_id, client_secret, opener, endpoints, options);
  manual_sign_ins_.end(id);
  if (!result) return bridge::Answer::failure(result.error());
  bridge::Json tokens = bridge::Json::parse(result.value().to_json(), nullptr, false);
  if (tokens.is_discarded()) return bridge::Answer::failure("the sign-in returned unreadable tokens");
  return bridge::Answer::success(std::move(tokens));
#else
  (void)client_id;
  (void)client_secret;
  return bridge::Answer::failure("Google sign-in is not available in this build.");
#endif
}

bridge::Answer ShellServices::sign_in_manual_address() {
#ifdef MB_HAVE_SIGNIN
  if (const auto manual = manual_sign_ins_.newest()) {
    return bridge::Answer::success(bridge::Json{
        {"url", manual->url}, {"reason", manual->reason}, {"browserOpened", manual->reason.empty()}});
  }
#endif
  return bridge::Answer::success(nullptr);
}

host::Status ShellServices::set_close_guard(const bridge::Caller& caller, bool on) {
  if (close_guard_ == nullptr) return host::Error{"closing is not guarded in this host"};
  close_guard_->set_guarded(caller.page, on);
  return host::ok_status();
}

host::Status ShellServices::close_saved(const bridge::Caller& caller, std::uint64_t request, bool ok,
                                        const std::string& error) {
  if (close_guard_ == nullptr) return host::Error{"closing is not guarded in this host"};
  return close_guard_->page_saved(caller.page, request, ok, error);
}

void ShellCloseActions::ask_page_to_save(std::uint64_t page, std::uint64_t request) {
  shell_.answer_page(label_, page, bridge::host_event_script(kSaveEvent, bridge::Json{{"request", request}}));
}

void ShellCloseActions::start_deadline(std::uint64_t request, std::chrono::milliseconds after) {
  // A sleeping thread that posts back: the loop itself never waits. The
  // process may end first; nothing is left to do then.
  platform::Shell& shell = shell_;
  CloseGuard* guard = guard_;
  std::thread([&shell, guard, request, after] {
    std::this_thread::sleep_for(after);
    shell.post([guard, request] {
      if (guard != nullptr) guard->save_deadline_passed(request);
    });
  }).detach();
}

}  // namespace mb::app
