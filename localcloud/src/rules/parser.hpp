// Reads a rules file into a Ruleset. What this server does not evaluate is
// refused here with its line and column, so a file is enforced whole or not
// at all. Bounded: besides the lexer's bounds, nesting is limited to
// kMaxDepth levels (expressions and matches alike).
#pragma once

#include "rules/ast.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace lc::rules {

inline constexpr int kMaxDepth = 128;

struct ParseResult {
  std::unique_ptr<Ruleset> rules;  // null on error
  std::string error;               // "line L, column C: why"
};

ParseResult parse_rules(std::string_view source);

// The built-in functions and methods a file may call; anything else is refused.
bool is_builtin_function(std::string_view name);
bool is_builtin_method(std::string_view name);

}  // namespace lc::rules
