// Command dispatch: checks the caller, validates arguments and runs the
// command, answering every parsed call exactly once.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "bridge/message.hpp"
#include "bridge/permissions.hpp"
#include "core/result.hpp"

namespace mb::bridge {

// What the commands need from the rest of the host. The GTK host and the
// tests each provide one.
class HostServices {
 public:
  virtual ~HostServices() = default;
  virtual bool has_window(std::string_view label) const = 0;
  virtual host::Status set_always_on_top(std::string_view label, bool value) = 0;
  virtual host::Result<bool> is_always_on_top(std::string_view label) const = 0;
  // Shows a desktop notification; `done` runs on the main loop.
  virtual void show_notification(const std::string& title, const std::string& body,
                                 std::function<void(host::Status)> done) = 0;
  // Runs `work` on the blocking pool and hands its answer to `then` on the
  // main loop.
  virtual void run_blocking(std::function<Answer()> work, std::function<void(Answer)> then) = 0;
  // The sign-in flow; blocking, called from the pool. Returns the tokens as
  // a JSON object or the error text.
  virtual Answer google_login(const std::string& client_id, const std::string& client_secret) = 0;
  // While sign-ins wait: {url, reason} of the newest one whose browser did
  // not open, or null.
  virtual Answer sign_in_manual_address() { return Answer::success(nullptr); }
  // The page `caller` shows says whether closing would lose a running
  // focus session (see app/close_guard.hpp).
  virtual host::Status set_close_guard(const Caller& caller, bool on) {
    (void)caller;
    (void)on;
    return host::Error{"closing is not guarded in this host"};
  }
  // The page's answer to the save it was asked for with `request`.
  virtual host::Status close_saved(const Caller& caller, std::uint64_t request, bool ok, const std::string& error) {
    (void)caller;
    (void)request;
    (void)ok;
    (void)error;
    return host::Error{"closing is not guarded in this host"};
  }
};

// Delivers an answer to the page; called at most once per call.
using Responder = std::function<void(std::uint64_t id, const Answer&)>;

class Dispatcher {
 public:
  Dispatcher(HostServices& services, std::span<const Grant> grants = default_grants())
      : services_(services), grants_(grants) {}

  // Handles one raw page message. Returns the parse error when the message
  // carries no usable call (there is nothing to answer then).
  host::Status handle(const Caller& caller, std::string_view message, Responder respond);

  // Handles one parsed call.
  void dispatch(const Caller& caller, Call call, Responder respond);

 private:
  HostServices& services_;
  std::span<const Grant> grants_;
};

// Argument errors name the key: "invalid args `clientId` for command
// `google_login`: missing required key clientId".
std::string missing_key_error(std::string_view command, std::string_view key);
std::string wrong_type_error(std::string_view command, std::string_view key, std::string_view expected);

}  // namespace mb::bridge
