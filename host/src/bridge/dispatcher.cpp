/*
 * Routes a page's message to the HostServices method behind its command. handle parses the text
 * and passes the call to dispatch, which checks the caller's grants, then the arguments, and only
 * then touches a service. The reply callback is wrapped in a shared OnceResponder, which immediate
 * replies use directly and the sign-in and notification callbacks keep alive until they finish.
 * Refusals and bad arguments travel back as failure answers; handle itself returns an error only
 * for a message that does not parse.
 */
#include "bridge/dispatcher.hpp"

#include <atomic>

#include "bridge/commands.hpp"

namespace mb::bridge {
namespace {

// Guarantees the exactly-once answer: the first answer wins, later ones are
// dropped, and a call whose every handle is gone without an answer is
// rejected rather than left pending forever.
class OnceResponder {
 public:
  OnceResponder(std::uint64_t id, Responder respond) : id_(id), respond_(std::move(respond)) {}
  // A copy would carry its own flag and its own destructor, and could answer the same call a
  // second time. Handles are shared through Once instead.
  OnceResponder(const OnceResponder&) = delete;
  OnceResponder& operator=(const OnceResponder&) = delete;
  // Runs when the last shared handle goes away. After a normal answer the flag is already set and
  // this does nothing.
  ~OnceResponder() { answer(Answer::failure("the host dropped this call")); }

  void answer(const Answer& a) {
    // The exchange sets the flag and reads its old value in one step, so of two threads answering
    // together just one gets past. The flag is set before delivery, so a responder that throws is
    // not tried again.
    if (answered_.exchange(true)) return;
    // The destructor also comes through here, and an exception leaving a destructor would end the
    // process.
    try {
      respond_(id_, a);
    } catch (...) {
      // An answer that cannot be delivered has nowhere else to go.
    }
  }

 private:
  std::uint64_t id_;
  Responder respond_;
  std::atomic<bool> answered_{false};
};

using Once = std::shared_ptr<OnceResponder>;

// A null value counts as a missing key, while an empty string is accepted as given.
host::Result<std::string> string_arg(const Json& args, std::string_view command, std::string_view key) {
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return host::Error{missing_key_error(command, key)};
  if (!it->is_string()) return host::Error{wrong_type_error(command, key, "a string")};
  return it->get<std::string>();
}

// Only a JSON true or false passes; 1 or "true" is reported as a wrong type.
host::Result<bool> bool_arg(const Json& args, std::string_view command, std::string_view key) {
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return host::Error{missing_key_error(command, key)};
  if (!it->is_boolean()) return host::Error{wrong_type_error(command, key, "a boolean")};
  return it->get<bool>();
}

}  // namespace

std::string missing_key_error(std::string_view command, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: missing required key " + std::string(key);
}

std::string wrong_type_error(std::string_view command, std::string_view key, std::string_view expected) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: expected " +
         std::string(expected);
}

// An ok status means that the call was parsed and dispatched, not that the command succeeded. On a
// parse error the responder is never called.
host::Status Dispatcher::handle(const Caller& caller, std::string_view message, Responder respond) {
  auto call = parse_call(message);
  if (!call) return host::Error{call.error()};
  dispatch(caller, std::move(call).value(), std::move(respond));
  return host::ok_status();
}

void Dispatcher::dispatch(const Caller& caller, Call call, Responder respond) {
  // Made before the first check so that every way out of this function, early returns included, is
  // covered by it.
  const Once once = std::make_shared<OnceResponder>(call.id, std::move(respond));
  const std::string& name = call.command;

  // Access is settled before any argument is read, so a denied caller gets the permission error
  // whatever arguments it sent.
  switch (check_access(grants_, caller, name)) {
    case Access::Denied:
      return once->answer(Answer::failure(permission_error(name, caller)));
    case Access::UnknownCommand:
      return once->answer(Answer::failure(command_not_found_error(name)));
    case Access::Allowed:
      break;
  }

  const Json& args = call.args;
  if (name == cmd::kGoogleLogin) {
    auto client_id = string_arg(args, name, "clientId");
    if (!client_id) return once->answer(Answer::failure(client_id.error()));
    auto secret = string_arg(args, name, "clientSecret");
    if (!secret) return once->answer(Answer::failure(secret.error()));
    // The work may run after dispatch has returned, so it owns both strings. It also captures
    // this, so the dispatcher and its services must outlive the queued work. If the callback is
    // discarded without running, releasing its handle answers the call with a failure.
    services_.run_blocking(
        [this, id = std::move(client_id).value(), s = std::move(secret).value()] {
          return services_.google_login(id, s);
        },
        [once](Answer a) { once->answer(a); });
    return;
  }
  if (name == cmd::kSignInManualAddress) return once->answer(services_.sign_in_manual_address());
  if (name == cmd::kNotificationIsPermissionGranted) return once->answer(Answer::success(true));
  if (name == cmd::kNotificationRequestPermission) return once->answer(Answer::success("granted"));
  if (name == cmd::kNotificationNotify) {
    const auto options = args.find("options");
    if (options == args.end() || options->is_null()) {
      return once->answer(Answer::failure(missing_key_error(name, "options")));
    }
    if (!options->is_object()) return once->answer(Answer::failure(wrong_type_error(name, "options", "an object")));
    const auto title = options->find("title");
    if (title == options->end() || title->is_null()) {
      return once->answer(Answer::failure(missing_key_error(name, "options.title")));
    }
    if (!title->is_string()) {
      return once->answer(Answer::failure(wrong_type_error(name, "options.title", "a string")));
    }
    std::string body;
    // The body is optional: absent or null shows the notification with an empty one, but any other
    // non-string is refused.
    if (const auto b = options->find("body"); b != options->end() && !b->is_null()) {
      if (!b->is_string()) return once->answer(Answer::failure(wrong_type_error(name, "options.body", "a string")));
      body = b->get<std::string>();
    }
    services_.show_notification(title->get<std::string>(), body, [once](host::Status s) {
      once->answer(s ? Answer::success(nullptr) : Answer::failure(s.error()));
    });
    return;
  }
  // Both commands share the label check, which runs before their own arguments are looked at.
  // Another window's label gets the same error as one that does not exist.
  if (name == cmd::kWindowSetCloseGuard || name == cmd::kWindowCloseSaved) {
    auto label = string_arg(args, name, "label");
    if (!label) return once->answer(Answer::failure(label.error()));
    // The page speaks for its own window only.
    if (label.value() != caller.window_label || !services_.has_window(label.value())) {
      return once->answer(Answer::failure("window not found: " + label.value()));
    }
    if (name == cmd::kWindowSetCloseGuard) {
      auto value = bool_arg(args, name, "value");
      if (!value) return once->answer(Answer::failure(value.error()));
      const host::Status s = services_.set_close_guard(caller, value.value());
      return once->answer(s ? Answer::success(nullptr) : Answer::failure(s.error()));
    }
    const auto request = args.find("request");
    if (request == args.end() || request->is_null()) {
      return once->answer(Answer::failure(missing_key_error(name, "request")));
    }
    // The sign is tested before the value is read as unsigned, where -1 would turn into
    // 18446744073709551615. A number written as 7.0 is a float in JSON terms and is refused too.
    if (!request->is_number_integer() || (!request->is_number_unsigned() && request->get<std::int64_t>() < 0)) {
      return once->answer(Answer::failure(wrong_type_error(name, "request", "a whole number")));
    }
    auto ok = bool_arg(args, name, "ok");
    if (!ok) return once->answer(Answer::failure(ok.error()));
    std::string error;
    // The text is optional whatever ok says; without it the service receives an empty string.
    if (const auto e = args.find("error"); e != args.end() && !e->is_null()) {
      if (!e->is_string()) return once->answer(Answer::failure(wrong_type_error(name, "error", "a string")));
      // A line or two for the dialog, never a page of text.
      error = e->get<std::string>();
      if (error.size() > 500) {
        // The byte at the cut is the first one dropped. If it is a UTF-8 continuation byte, the
        // cut moves back to that character's lead byte: a two-byte character at 499 and 500 gives
        // a cut of 499, dropping it whole.
        std::size_t cut = 500;
        while (cut > 0 && (static_cast<unsigned char>(error[cut]) & 0xC0) == 0x80) --cut;  // whole characters
        error.resize(cut);
      }
    }
    const host::Status s = services_.close_saved(caller, request->get<std::uint64_t>(), ok.value(), error);
    return once->answer(s ? Answer::success(nullptr) : Answer::failure(s.error()));
  }
  if (name == cmd::kWindowSetAlwaysOnTop || name == cmd::kWindowIsAlwaysOnTop) {
    auto label = string_arg(args, name, "label");
    if (!label) return once->answer(Answer::failure(label.error()));
    if (!services_.has_window(label.value())) {
      return once->answer(Answer::failure("window not found: " + label.value()));
    }
    if (name == cmd::kWindowIsAlwaysOnTop) {
      auto state = services_.is_always_on_top(label.value());
      return once->answer(state ? Answer::success(state.value()) : Answer::failure(state.error()));
    }
    auto value = bool_arg(args, name, "value");
    if (!value) return once->answer(Answer::failure(value.error()));
    const host::Status s = services_.set_always_on_top(label.value(), value.value());
    return once->answer(s ? Answer::success(nullptr) : Answer::failure(s.error()));
  }
  // Known and granted but without a page-facing implementation: none today;
  // the opener is never granted.
  once->answer(Answer::failure(command_not_found_error(name)));
}

}  // namespace mb::bridge
