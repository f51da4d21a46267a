/*
 * Turns the text of a rules file into tokens in one pass from left to right. The run loop skips
 * blanks and comments, notes the position, then lets the first character choose between a name, a
 * number, a string and a symbol. All of them share one cursor, which moves through advance so that
 * line and column stay in step with it. The first failure is kept in error_, ends the loop and
 * empties the token list, so a caller gets either a full list closed by an End token or an error.
 */
#include "rules/lexer.hpp"

#include "common/utf8.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace lc::rules {

std::string describe(Position at) {
  return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

namespace {

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }

// Longest first, so "==" is not read as "=" "=".
constexpr std::array<std::string_view, 27> kSymbols = {
    "&&", "||", "==", "!=", "<=", ">=", "{", "}", "(", ")", "[", "]", ",", ";",
    ":",  ".",  "=",  "<",  ">",  "+",  "-", "*", "/", "%", "!", "?", "$"};

class Lexer {
 public:
  explicit Lexer(std::string_view s) : src_(s) {}

  LexResult run() {
    LexResult out;
    if (src_.size() > kMaxSourceBytes) {
      out.error = "the rules file is larger than " + std::to_string(kMaxSourceBytes / 1024) + " KiB";
      return out;
    }
    if (!utf8::valid(src_)) {
      out.error = "the rules file is not UTF-8 text";
      return out;
    }
    while (true) {
      // The result only says whether blanks or comments were passed. A comment that is not closed
      // shows up in error_, hence the separate test.
      bool space = skip_space();
      if (!error_.empty()) break;
      // End takes a place in the limit as well, since this test runs before it is added.
      if (out.tokens.size() >= kMaxTokens) {
        error_ = "the rules file has more than " + std::to_string(kMaxTokens) + " tokens";
        break;
      }
      Token t;
      t.at = here();
      t.space_before = space;
      if (pos_ >= src_.size()) {
        t.kind = Token::Kind::End;
        out.tokens.push_back(std::move(t));
        break;
      }
      if (!next(t)) break;
      out.tokens.push_back(std::move(t));
    }
    if (!error_.empty()) {
      out.tokens.clear();
      out.error = error_;
    }
    return out;
  }

 private:
  Position here() const { return {line_, col_}; }

  // In "é" the second byte has the form 10xxxxxx, so it moves pos_ but not col_. This relies on
  // the UTF-8 check in run.
  void advance(std::size_t n = 1) {
    for (std::size_t i = 0; i < n && pos_ < src_.size(); ++i) {
      const char c = src_[pos_++];
      if (c == '\n') {
        ++line_;
        col_ = 1;
      } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
        ++col_;  // columns count characters, not bytes
      }
    }
  }

  void fail(Position at, const std::string& why) {
    if (error_.empty()) error_ = describe(at) + ": " + why;
  }

  bool skip_space() {
    bool any = false;
    while (pos_ < src_.size()) {
      const char c = src_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        advance();
      } else if (src_.substr(pos_, 2) == "//") {
        while (pos_ < src_.size() && src_[pos_] != '\n') advance();
      } else if (src_.substr(pos_, 2) == "/*") {
        Position start = here();
        advance(2);
        while (pos_ < src_.size() && src_.substr(pos_, 2) != "*/") advance();
        if (pos_ >= src_.size()) {
          fail(start, "a comment is not closed");
          return any;
        }
        advance(2);
      } else {
        break;
      }
      any = true;
    }
    return any;
  }

  bool next(Token& t) {
    const char c = src_[pos_];
    if (is_name_start(c)) {
      std::size_t end = pos_;
      while (end < src_.size() && is_name_char(src_[end])) ++end;
      t.kind = Token::Kind::Name;
      t.text = std::string(src_.substr(pos_, end - pos_));
      advance(end - pos_);
      return true;
    }
    if (is_digit(c)) return number(t);
    if (c == '\'' || c == '"') return string(t, c);
    // Each token must move pos_, so the array may hold no empty entry: an empty string would match
    // anywhere and yield tokens until the limit is hit.
    for (auto sym : kSymbols) {
      if (src_.substr(pos_, sym.size()) == sym) {
        t.kind = Token::Kind::Symbol;
        t.text = std::string(sym);
        advance(sym.size());
        return true;
      }
    }
    // Only ASCII is echoed, because one byte of a longer character would make the message invalid
    // UTF-8.
    fail(t.at, std::string("unexpected character '") + (static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "?") + "'");
    return false;
  }

  bool number(Token& t) {
    std::size_t end = pos_;
    while (end < src_.size() && is_digit(src_[end])) ++end;
    // The dot belongs to the number only when a digit follows: 1.5 is one Float, while 1.x gives
    // an Int, a dot and a Name.
    bool fraction = end + 1 < src_.size() && src_[end] == '.' && is_digit(src_[end + 1]);
    if (fraction) {
      ++end;
      while (end < src_.size() && is_digit(src_[end])) ++end;
    }
    if (end < src_.size() && (src_[end] == 'e' || src_[end] == 'E')) {
      fail(t.at, "numbers with exponents are not supported");
      return false;
    }
    const std::string digits(src_.substr(pos_, end - pos_));
    // Forty characters, the dot included, cannot leave the range of a double, so strtod needs no
    // range check. The integer branch does: 9223372036854775807 passes and one more fails.
    if (digits.size() > 40) {
      fail(t.at, "a number is too long");
      return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good integer.
    errno = 0;
    if (fraction) {
      t.kind = Token::Kind::Float;
      t.number = std::strtod(digits.c_str(), nullptr);
    } else {
      t.kind = Token::Kind::Int;
      t.integer = std::strtoll(digits.c_str(), nullptr, 10);
      if (errno == ERANGE) {
        fail(t.at, "an integer is out of range");
        return false;
      }
    }
    t.text = digits;
    advance(end - pos_);
    return true;
  }

  bool string(Token& t, char quote) {
    advance();
    std::string text;
    while (true) {
      if (pos_ >= src_.size() || src_[pos_] == '\n') {
        fail(t.at, "a string is not closed");
        return false;
      }
      const char c = src_[pos_];
      if (c == quote) {
        advance();
        break;
      }
      if (c != '\\') {
        text.push_back(c);
        advance();
        continue;
      }
      if (pos_ + 1 >= src_.size()) {
        fail(here(), "a string ends in an escape");
        return false;
      }
      const char e = src_[pos_ + 1];
      switch (e) {
        // The source texts \\. and \. both decode to a backslash and a dot, so a pattern can be
        // written either way.
        case '\\': text.push_back('\\'); break;
        case '\'': text.push_back('\''); break;
        case '"': text.push_back('"'); break;
        case 'n': text.push_back('\n'); break;
        case 't': text.push_back('\t'); break;
        case 'r': text.push_back('\r'); break;
        // Kept for the regular expression that reads the string.
        case '.': case 'd': case 'w': case 's': case 'D': case 'W': case 'S': case '-': case '[': case ']':
        case '(': case ')': case '{': case '}': case '*': case '+': case '?': case '|': case '^': case '$': case '/':
          text.push_back('\\');
          text.push_back(e);
          break;
        default:
          fail(here(), std::string("the escape \\") + (static_cast<unsigned char>(e) < 0x80 ? std::string(1, e) : "?") +
                           " is not supported");
          return false;
      }
      advance(2);
    }
    t.kind = Token::Kind::String;
    t.text = std::move(text);
    return true;
  }

  std::string_view src_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int col_ = 1;
  std::string error_;
};

}  // namespace

// The tokens own copies of their text, so the source only has to live for the call.
LexResult tokenize(std::string_view source) { return Lexer(source).run(); }

}  // namespace lc::rules
