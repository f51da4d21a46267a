// Page → host calls: parsing the message a page posts, and the script that
// delivers the answer back to it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace mb::bridge {

using Json = nlohmann::json;

// Messages larger than this are refused unread.
inline constexpr std::size_t kMaxMessageBytes = 1 << 20;

struct Call {
  std::uint64_t id;  // chosen by the page; echoed in the answer
  std::string command;
  Json args;  // always an object
};

// Parses {"id": <integer>, "cmd": <text>, "args": <object, optional>}.
// Never throws.
host::Result<Call> parse_call(std::string_view text);

// The answer to one call: a JSON result, or an error value (a plain text).
struct Answer {
  bool ok;
  Json value;

  static Answer success(Json v) { return {true, std::move(v)}; }
  static Answer failure(std::string message) { return {false, Json(std::move(message))}; }
};

// The script the host evaluates in the bridge's script world to settle a
// call. Values are written as JSON with every non-ASCII character escaped,
// so an answer is always one inert literal and can never run as script.
std::string settle_script(std::uint64_t id, const Answer& answer);

// JSON text that is safe to embed in a script as an expression.
std::string json_literal(const Json& value);

}  // namespace mb::bridge
