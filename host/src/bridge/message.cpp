/*
 * Converts between the page's JSON text and the host's types. parse_call checks an incoming
 * message field by field and yields a Call, while settle_script turns an Answer into the
 * JavaScript statement that settles the call with that id.
 */
#include "bridge/message.hpp"

namespace mb::bridge {

host::Result<Call> parse_call(std::string_view text) {
  if (text.size() > kMaxMessageBytes) return host::Error{"bridge message too large"};
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return host::Error{"bridge message is not a JSON object"};
  const auto id = doc.find("id");
  // Negative, fractional and quoted ids are all refused here.
  if (id == doc.end() || !id->is_number_unsigned()) return host::Error{"bridge message has no call id"};
  const auto cmd = doc.find("cmd");
  if (cmd == doc.end() || !cmd->is_string()) return host::Error{"bridge message has no command name"};
  // Arguments start as an empty object, so absent or null ones still let the dispatcher look up
  // keys.
  Call call{id->get<std::uint64_t>(), cmd->get<std::string>(), Json::object()};
  if (const auto args = doc.find("args"); args != doc.end() && !args->is_null()) {
    if (!args->is_object()) return host::Error{"bridge message arguments are not an object"};
    call.args = std::move(*args);
  }
  return call;
}

std::string json_literal(const Json& value) {
  // ensure_ascii: U+2028/U+2029 and every other non-ASCII character become
  // \u escapes; invalid UTF-8 in a string is replaced rather than thrown on.
  return value.dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
}

// For id 7 and a successful answer of true this gives globalThis.__mbSettle(7,true,true);
std::string settle_script(std::uint64_t id, const Answer& answer) {
  return "globalThis.__mbSettle(" + std::to_string(id) + "," + (answer.ok ? "true" : "false") + "," +
         json_literal(answer.value) + ");";
}

}  // namespace mb::bridge
