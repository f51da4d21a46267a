// Errors as values for the whole server: a Result holds either a value or an
// error. Sign-in code fails with a human-readable message (the default,
// std::string); the Firestore code with a Status (an RPC code and message).
// Exceptions never leave the modules that return these.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace lc {

// The value of a Result that succeeds with nothing to hand back:
// `Result<Done>` and `return Done{};`.
using Done = std::monostate;

// A failure whose value type is settled where it is returned:
// `return fail("why");` in a function returning Result<T>.
template <class E>
struct Failure {
  E error;
};

inline Failure<std::string> fail(std::string why) { return {std::move(why)}; }

template <class T, class E = std::string>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  // An error converts on its own only where it cannot be mistaken for a
  // value (a Status never is; a message is a value of Result<std::string>).
  template <class U = E>
    requires(std::is_same_v<U, E> && !std::is_constructible_v<T, const U&>)
  Result(U error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit on purpose
  Result(Failure<E> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}  // NOLINT

  static Result failure(E error) { return Result(Failure<E>{std::move(error)}); }

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The error; an empty one (no message, code OK) when there is a value.
  const E& error() const {
    static const E kNone{};
    return ok() ? kNone : std::get<1>(state_);
  }
  // The same, by the name the Firestore code reads its Status with.
  const E& status() const { return error(); }

 private:
  std::variant<T, E> state_;
};

}  // namespace lc
