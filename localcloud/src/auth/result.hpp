// A value or a human-readable reason why there is none. Errors in the
// sign-in code are values; exceptions never leave these modules.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace lc::auth {

template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  static Result failure(std::string why) { return Result(Failed{std::move(why)}); }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const T& operator*() const& { return *value_; }
  T& operator*() & { return *value_; }
  const T* operator->() const { return &*value_; }
  T* operator->() { return &*value_; }
  const std::string& error() const { return error_; }

 private:
  struct Failed {
    std::string why;
  };
  explicit Result(Failed f) : error_(std::move(f.why)) {}
  std::optional<T> value_;
  std::string error_;
};

// Shorthand for `Result<T>::failure(why)` where T is deduced at the return.
struct Failure {
  std::string why;
  template <class T>
  operator Result<T>() const {  // NOLINT: implicit on purpose
    return Result<T>::failure(why);
  }
};
inline Failure fail(std::string why) { return Failure{std::move(why)}; }

}  // namespace lc::auth
