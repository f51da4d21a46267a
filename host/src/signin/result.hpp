// A value or an error text: how every fallible step of the sign-in reports.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace mb::signin {

// The error side of a Result. Kept as its own type so Result<std::string>
// can tell a value from an error.
struct Error {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  // Only valid when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }

  // Only valid when !ok().
  const std::string& error() const& { return std::get<1>(state_).message; }

 private:
  std::variant<T, Error> state_;
};

// For steps that produce nothing but may fail.
struct Done {};
using Status = Result<Done>;

}  // namespace mb::signin
