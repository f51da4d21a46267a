// Splits a rules file into tokens with their positions. Bounded: a file
// larger than kMaxSourceBytes or with more than kMaxTokens tokens is refused.
#pragma once

#include "rules/ast.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lc::rules {

inline constexpr std::size_t kMaxSourceBytes = 256 * 1024;
inline constexpr std::size_t kMaxTokens = 64 * 1024;

struct Token {
  enum class Kind { Name, Int, Float, String, Symbol, End };
  Kind kind = Kind::End;
  std::string text;  // the name, the symbol, or the decoded string
  int64_t integer = 0;
  double number = 0;
  Position at;
  bool space_before = false;  // whitespace or a comment right before it
};

struct LexResult {
  std::vector<Token> tokens;  // ends with an End token when ok
  std::string error;          // with its position; empty when ok
};

LexResult tokenize(std::string_view source);

}  // namespace lc::rules
