// The regular expressions of string.matches(): a bounded subset of RE2's
// syntax, run as an automaton (time linear in the text, no backtracking).
// Supported: literals, '.', classes [a-z] [^0-9], \d \w \s \D \W \S,
// escaped metacharacters, groups ( ) and (?: ), '|', '*', '+', '?',
// {n} {n,} {n,m} (n, m at most 1000 after expansion bounds), and '^'/'$' at
// the ends (the whole text must match either way). Anything else is refused.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lc::rules {

inline constexpr std::size_t kMaxPatternBytes = 1024;
inline constexpr std::size_t kMaxProgram = 20000;  // instructions after expanding repeats

class Regex {
 public:
  // Null with `error` set when the pattern is refused.
  static std::unique_ptr<Regex> compile(std::string_view pattern, std::string& error);
  // Whether the whole text matches; `steps` grows by the work done, and
  // past `limit` the answer is nullopt (too costly to decide).
  std::optional<bool> full_match(std::string_view text, std::size_t& steps, std::size_t limit) const;

  struct Inst;
  ~Regex();

 private:
  Regex() = default;
  struct Program;
  std::unique_ptr<Program> program_;
};

}  // namespace lc::rules
