#include "app/host_services.hpp"

// MB_HAVE_SIGNIN is set by the build when the sign-in library is part of it.
#ifdef MB_HAVE_SIGNIN
#include "signin/google_login.hpp"
#endif

namespace mb::app {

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
  const signin::UrlOpener opener = [&shell](const std::string& url) { return shell.open_url(url).ok(); };
  const signin::LoginEndpoints endpoints =
      oauth_base_ ? signin::endpoints_at(*oauth_base_) : signin::default_endpoints();
  auto result = signin::google_login(client_id, client_secret, opener, endpoints);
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

}  // namespace mb::app
