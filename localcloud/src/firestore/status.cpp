/*
 * Turns a Status into what leaves the server: a JSON error body for a REST answer or a stream
 * message, or a line on stderr. All three take the name from code_name, so a client's error and
 * the log line can be matched; only the REST body goes through http_status.
 */
#include "firestore/status.hpp"

#include <cstdio>

namespace lc::firestore {

const char* code_name(Code code) {
  switch (code) {
    case Code::Ok: return "OK";
    case Code::Cancelled: return "CANCELLED";
    case Code::Unknown: return "UNKNOWN";
    case Code::InvalidArgument: return "INVALID_ARGUMENT";
    case Code::DeadlineExceeded: return "DEADLINE_EXCEEDED";
    case Code::NotFound: return "NOT_FOUND";
    case Code::AlreadyExists: return "ALREADY_EXISTS";
    case Code::PermissionDenied: return "PERMISSION_DENIED";
    case Code::ResourceExhausted: return "RESOURCE_EXHAUSTED";
    case Code::FailedPrecondition: return "FAILED_PRECONDITION";
    case Code::Aborted: return "ABORTED";
    case Code::OutOfRange: return "OUT_OF_RANGE";
    case Code::Unimplemented: return "UNIMPLEMENTED";
    case Code::Internal: return "INTERNAL";
    case Code::Unavailable: return "UNAVAILABLE";
    case Code::DataLoss: return "DATA_LOSS";
    case Code::Unauthenticated: return "UNAUTHENTICATED";
  }
  // Reached only by a value outside the enumerators, since the switch has no default; this also
  // lets a compiler warn about an enumerator left without a name.
  return "UNKNOWN";
}

int http_status(Code code) {
  switch (code) {
    case Code::Ok: return 200;
    case Code::Cancelled: return 499;
    // Several codes share one HTTP status, so only the status name in the body tells them apart.
    case Code::InvalidArgument:
    case Code::FailedPrecondition:
    case Code::OutOfRange: return 400;
    case Code::Unauthenticated: return 401;
    case Code::PermissionDenied: return 403;
    case Code::NotFound: return 404;
    case Code::AlreadyExists:
    case Code::Aborted: return 409;
    case Code::ResourceExhausted: return 429;
    case Code::Unimplemented: return 501;
    case Code::Unavailable: return 503;
    case Code::DeadlineExceeded: return 504;
    // Unknown, Internal and DataLoss end up here, as does a value outside the enum.
    default: return 500;
  }
}

// NotFound gives code 404 with status NOT_FOUND.
nlohmann::json rest_error(const Status& status) {
  return {{"error",
           {{"code", http_status(status.code)}, {"message", status.message}, {"status", code_name(status.code)}}}};
}

// NotFound gives code 5 here, the enumerator's own number, so renumbering Code would change what
// clients receive.
nlohmann::json stream_error(const Status& status) {
  return {{"error",
           {{"code", static_cast<int>(status.code)}, {"message", status.message}, {"status", code_name(status.code)}}}};
}

void log_refusal(std::string_view what, const Status& status) {
  // Messages are the server's own, but some quote a client's names: bound them.
  const std::string message = status.message.substr(0, 300);
  // A string_view need not end in a null byte, so its length is passed as the precision, which
  // printf takes as an int.
  std::fprintf(stderr, "localcloud: %.*s refused: %s: %s\n", static_cast<int>(what.size()), what.data(),
               code_name(status.code), message.c_str());
}

}  // namespace lc::firestore
