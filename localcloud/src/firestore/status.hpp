// Errors as values: a google.rpc code with a human message, and Result<T>
// for functions that either produce a value or fail with one.
#pragma once

#include "common/result.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <utility>

namespace lc::firestore {

enum class Code {
  Ok = 0,
  Cancelled = 1,
  Unknown = 2,
  InvalidArgument = 3,
  DeadlineExceeded = 4,
  NotFound = 5,
  AlreadyExists = 6,
  PermissionDenied = 7,
  ResourceExhausted = 8,
  FailedPrecondition = 9,
  Aborted = 10,
  OutOfRange = 11,
  Unimplemented = 12,
  Internal = 13,
  Unavailable = 14,
  DataLoss = 15,
  Unauthenticated = 16,
};

struct Status {
  Code code = Code::Ok;
  std::string message;

  bool ok() const { return code == Code::Ok; }
  static Status error(Code code, std::string message) { return {code, std::move(message)}; }
};

// "NOT_FOUND", ... as the client library maps them.
const char* code_name(Code code);
// The HTTP status a unary REST call answers with for this code.
int http_status(Code code);
// {"error":{"code":<http>,"message":...,"status":"NAME"}} for REST answers.
nlohmann::json rest_error(const Status& status);
// {"error":{"code":<rpc code>,"message":...,"status":"NAME"}} inside a stream.
nlohmann::json stream_error(const Status& status);
// Logs a stream request or target the server refused, so a client left
// waiting can be traced: "localcloud: <what> refused: NAME: message".
void log_refusal(std::string_view what, const Status& status);

inline constexpr const char* kPermissionDenied = "Missing or insufficient permissions.";

// Functions that produce a value or fail with a Status: the server's one
// Result type (common/result.hpp) with a Status as its error.
template <class T>
using Result = lc::Result<T, Status>;

}  // namespace lc::firestore
