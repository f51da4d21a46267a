/*
 * Compiles a pattern into a small instruction program and runs it over a text without
 * backtracking. Compiler first parses the pattern into a tree of Nodes, then emits the tree as
 * Inst code ending in Match; the tree lets a repeated piece be emitted several times. full_match
 * keeps the set of instructions that could be active at the current position and moves the whole
 * set forward one code point at a time. Its work is counted in steps, so the caller can set a
 * limit. Jump targets are absolute indexes into the program, which must therefore start out empty.
 */
#include "rules/regex.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lc::rules {

// One instruction. Char, Any and Class read one code point and go on to the next instruction;
// Split continues at both x and y, Jump at x alone, and neither reads anything.
struct Regex::Inst {
  enum class Op { Char, Any, Class, Split, Jump, Match };
  Op op = Op::Match;
  char32_t c = 0;
  std::vector<std::pair<char32_t, char32_t>> ranges;  // Class
  bool negated = false;
  int x = 0, y = 0;  // Split targets, Jump target
};

struct Regex::Program {
  std::vector<Inst> code;
};

// Defined after Program is complete, because destroying the owned program needs its full type.
Regex::~Regex() = default;

namespace {

// Decodes one UTF-8 code point (the text is known to be valid UTF-8).
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length and its low bits the top of the value. For the bytes C3 A9, len
  // is 2, C3 & 1F is 3, and (3 << 6) | 29 hex gives E9 hex, 233.
  int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  // The size check keeps a sequence cut short at the end from being read past the text.
  for (int k = 1; k < len && i + static_cast<std::size_t>(k) < s.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
  i += static_cast<std::size_t>(len);
  return cp;
}

using Inst = Regex::Inst;
using Code = std::vector<Inst>;

Inst op_inst(Inst::Op op) {
  Inst in;
  in.op = op;
  return in;
}

// A parsed piece of the pattern, emitted into code once or several times.
struct Node {
  enum class Kind { Empty, Atom, Concat, Alt, Repeat };
  Kind kind = Kind::Empty;
  Inst atom;
  std::vector<Node> kids;
  int min = 0, max = -1;  // Repeat; max -1: unbounded
};

// Recursive descent parser and code emitter for one pattern. The parse methods share the position
// i_ and the first error in error_; once that is set, more() is false, so the loops stop and the
// calls unwind. A Node returned after an error is not to be used.
class Compiler {
 public:
  explicit Compiler(std::string_view p) : p_(p) {}

  bool run(Code& code, std::string& error) {
    Node root = alternation(0);
    // At the top level, parsing stops before the end without an error only at a ')' that no group
    // opened.
    if (error_.empty() && i_ < p_.size()) error_ = "unexpected ')' in the pattern";
    if (error_.empty()) emit(root, code);
    // The extra one leaves room for the Match added below. emit checks the size only on entry, so
    // the last pieces can still have gone over the limit.
    if (error_.empty() && code.size() + 1 > kMaxProgram) error_ = "the pattern repeats too much";
    if (!error_.empty()) {
      error = error_;
      return false;
    }
    Inst m;
    m.op = Inst::Op::Match;
    code.push_back(m);
    return true;
  }

 private:
  // False at the end of the pattern and also after any error, so a false result alone doesn't mean
  // the input ran out.
  bool more() const { return i_ < p_.size() && error_.empty(); }

  Node alternation(int depth) {
    // Each group adds a level of recursion, so this bounds the parser's stack and the depth of the
    // tree that emit walks.
    if (depth > 50) {
      error_ = "the pattern nests too deeply";
      return {};
    }
    Node first = concatenation(depth);
    if (!more() || p_[i_] != '|') return first;
    Node alt;
    alt.kind = Node::Kind::Alt;
    alt.kids.push_back(std::move(first));
    while (more() && p_[i_] == '|') {
      ++i_;
      alt.kids.push_back(concatenation(depth));
    }
    return alt;
  }

  // Reads pieces up to '|', ')' or the end. It may find none: the right side of "a|" is an empty
  // Concat, which emits no code and matches the empty text.
  Node concatenation(int depth) {
    Node cat;
    cat.kind = Node::Kind::Concat;
    while (more() && p_[i_] != '|' && p_[i_] != ')') {
      // A leading '^' and a final '$' are dropped, as full_match has to cover the whole text
      // anyway. Elsewhere atom() refuses them.
      if (p_[i_] == '^' && i_ == 0) {
        ++i_;
        continue;
      }
      if (p_[i_] == '$' && i_ + 1 == p_.size()) {
        ++i_;
        continue;
      }
      Node atom = this->atom(depth);
      if (!error_.empty()) break;
      cat.kids.push_back(repeat(std::move(atom)));
    }
    return cat;
  }

  Node repeat(Node atom) {
    while (more()) {
      const char c = p_[i_];
      int min = 0, max = -1;
      if (c == '*') {
        ++i_;
      } else if (c == '+') {
        min = 1;
        ++i_;
      } else if (c == '?') {
        max = 1;
        ++i_;
      } else if (c == '{') {
        if (!counts(min, max)) return atom;
      } else {
        break;
      }
      if (more() && p_[i_] == '?') {
        error_ = "lazy repeats are not supported";
        return atom;
      }
      if (more() && (p_[i_] == '*' || p_[i_] == '+' || p_[i_] == '{')) {
        error_ = "a repeat cannot be repeated again";
        return atom;
      }
      Node r;
      r.kind = Node::Kind::Repeat;
      r.min = min;
      r.max = max;
      r.kids.push_back(std::move(atom));
      atom = std::move(r);
    }
    return atom;
  }

  bool number(int& out) {
    if (!more() || p_[i_] < '0' || p_[i_] > '9') return false;
    out = 0;
    while (more() && p_[i_] >= '0' && p_[i_] <= '9') {
      out = out * 10 + (p_[i_++] - '0');
      // Checked after each digit, so `out` never gets beyond 10009 and can't overflow, however
      // many digits follow.
      if (out > 1000) {
        error_ = "a repeat count is larger than 1000";
        return false;
      }
    }
    return true;
  }

  // Reads the braces of a repeat: {3} gives min 3 and max 3, {3,} gives max -1 for no upper bound,
  // and {3,5} gives 3 and 5. The minimum can't be left out, so {,5} is an error.
  bool counts(int& min, int& max) {
    ++i_;  // '{'
    if (!number(min)) {
      if (error_.empty()) error_ = "a '{' must start a repeat count";
      return false;
    }
    max = min;
    if (more() && p_[i_] == ',') {
      ++i_;
      max = -1;
      if (more() && p_[i_] != '}' && !number(max)) {
        if (error_.empty()) error_ = "a repeat count is malformed";
        return false;
      }
    }
    if (!more() || p_[i_] != '}') {
      if (error_.empty()) error_ = "a repeat count is not closed";
      return false;
    }
    ++i_;
    if (max != -1 && max < min) {
      error_ = "a repeat count's maximum is below its minimum";
      return false;
    }
    return true;
  }

  static void add_class(Inst& in, char e) {
    switch (e) {
      case 'd': in.ranges.push_back({'0', '9'}); break;
      case 'w':
        in.ranges.push_back({'0', '9'});
        in.ranges.push_back({'A', 'Z'});
        in.ranges.push_back({'a', 'z'});
        in.ranges.push_back({'_', '_'});
        break;
      case 's':
        // Tab and newline, then form feed and carriage return; the vertical tab between them is
        // not in the class.
        in.ranges.push_back({'\t', '\n'});
        in.ranges.push_back({'\f', '\r'});
        in.ranges.push_back({' ', ' '});
        break;
      default: break;
    }
  }

  // An escape after '\': a class letter or a literal punctuation character.
  bool escape(Inst& in, bool& is_class, char32_t& literal) {
    if (!more()) {
      error_ = "the pattern ends in '\\'";
      return false;
    }
    const char e = p_[i_++];
    if (e == 'd' || e == 'w' || e == 's' || e == 'D' || e == 'W' || e == 'S') {
      is_class = true;
      // Setting bit 20 hex turns 'D' (44 hex) into 'd' (64 hex), so both cases share their ranges.
      // The upper-case letter, which sorts before 'a', then sets `negated`.
      add_class(in, static_cast<char>(e | 0x20));
      in.negated = e < 'a';
      return true;
    }
    if (e == 'n') literal = '\n';
    else if (e == 't') literal = '\t';
    else if (std::string_view(".[]{}()\\*+?|^$-/").find(e) != std::string_view::npos) literal = static_cast<unsigned char>(e);
    else {
      error_ = std::string("the escape \\") + e + " is not supported in a pattern";
      return false;
    }
    is_class = false;
    return true;
  }

  Node atom(int depth) {
    Node n;
    n.kind = Node::Kind::Atom;
    const char c = p_[i_];
    if (c == '(') {
      ++i_;
      // A plain group and a (?: ) group parse alike, since nothing is captured. The inner tree is
      // returned as one piece, so a repeat after the ')' applies to the whole group.
      if (p_.substr(i_, 2) == "?:") i_ += 2;
      else if (more() && p_[i_] == '?') {
        error_ = "only (?: ) groups are supported";
        return n;
      }
      Node inner = alternation(depth + 1);
      if (!more() || p_[i_] != ')') {
        if (error_.empty()) error_ = "a group is not closed";
        return n;
      }
      ++i_;
      return inner;
    }
    if (c == '.') {
      ++i_;
      n.atom.op = Inst::Op::Any;
      return n;
    }
    if (c == '[') return char_class();
    // These four need a backslash to be literal, whereas ']' and '}' outside a class fall through
    // and stand for themselves.
    if (c == '*' || c == '+' || c == '?' || c == '{') {
      error_ = std::string("'") + c + "' has nothing to repeat";
      return n;
    }
    if (c == '^' || c == '$') {
      error_ = "'^' and '$' are only supported at the ends of a pattern";
      return n;
    }
    if (c == '\\') {
      ++i_;
      bool is_class = false;
      char32_t lit = 0;
      if (!escape(n.atom, is_class, lit)) return n;
      if (is_class) n.atom.op = Inst::Op::Class;
      else {
        n.atom.op = Inst::Op::Char;
        n.atom.c = lit;
      }
      return n;
    }
    n.atom.op = Inst::Op::Char;
    n.atom.c = next_code_point(p_, i_);
    return n;
  }

  Node char_class() {
    Node n;
    n.kind = Node::Kind::Atom;
    n.atom.op = Inst::Op::Class;
    ++i_;  // '['
    if (more() && p_[i_] == '^') {
      n.atom.negated = true;
      ++i_;
    }
    bool first = true;
    // A ']' directly after "[" or "[^" is a member, not the end: "[]a]" matches ']' or 'a', and
    // "[]" is not closed.
    while (more() && (p_[i_] != ']' || first)) {
      first = false;
      char32_t lo = 0;
      if (p_[i_] == '\\') {
        ++i_;
        bool is_class = false;
        Inst sub;
        if (!escape(sub, is_class, lo)) return n;
        if (is_class) {
          // One Inst has a single `negated` flag for all its ranges, so "[a\D]" could not be
          // expressed by merging the ranges.
          if (sub.negated) {
            error_ = "negated classes inside [ ] are not supported";
            return n;
          }
          n.atom.ranges.insert(n.atom.ranges.end(), sub.ranges.begin(), sub.ranges.end());
          continue;
        }
      } else if (p_[i_] == '[') {
        error_ = "nested [ ] classes are not supported";
        return n;
      } else {
        lo = next_code_point(p_, i_);
      }
      char32_t hi = lo;
      // A '-' makes a range only when something other than ']' follows. In "[a-]" it is read as a
      // member on the next round.
      if (more() && p_[i_] == '-' && i_ + 1 < p_.size() && p_[i_ + 1] != ']') {
        ++i_;
        if (p_[i_] == '\\') {
          ++i_;
          bool is_class = false;
          Inst sub;
          if (!escape(sub, is_class, hi) || is_class) {
            if (error_.empty()) error_ = "a class range ends in a class";
            return n;
          }
        } else {
          hi = next_code_point(p_, i_);
        }
        if (hi < lo) {
          error_ = "a class range runs backwards";
          return n;
        }
      }
      n.atom.ranges.push_back({lo, hi});
    }
    if (!more() || p_[i_] != ']') {
      if (error_.empty()) error_ = "a class is not closed";
      return n;
    }
    ++i_;
    return n;
  }

  // Appends the code for a node. Each piece falls through to whatever is emitted after it, so a
  // target equal to code.size() means "just past this piece"; the final Match makes such a target
  // valid even at the end.
  void emit(const Node& n, Code& code) {
    if (code.size() > kMaxProgram) {
      error_ = "the pattern repeats too much";
      return;
    }
    switch (n.kind) {
      case Node::Kind::Empty: return;
      case Node::Kind::Atom: code.push_back(n.atom); return;
      case Node::Kind::Concat:
        for (const auto& k : n.kids) emit(k, code);
        return;
      case Node::Kind::Alt: {
        // split L1, next; L1: a; jmp end; next: split ... 
        std::vector<std::size_t> jumps;
        for (std::size_t k = 0; k < n.kids.size(); ++k) {
          if (k + 1 < n.kids.size()) {
            // Kept as an index because emitting the branch can reallocate `code`. For "a|b" the
            // program is 0 Split 1,3; 1 Char a; 2 Jump 4; 3 Char b; 4 Match.
            std::size_t split = code.size();
            code.push_back(op_inst(Inst::Op::Split));
            code[split].x = static_cast<int>(code.size());
            emit(n.kids[k], code);
            jumps.push_back(code.size());
            code.push_back(op_inst(Inst::Op::Jump));
            code[split].y = static_cast<int>(code.size());
          } else {
            emit(n.kids[k], code);
          }
        }
        for (auto j : jumps) code[j].x = static_cast<int>(code.size());
        return;
      }
      case Node::Kind::Repeat: {
        const Node& body = n.kids[0];
        // The required copies come first, then a loop or a run of optional copies. The error check
        // ends the copying once the program is too large.
        for (int k = 0; k < n.min && error_.empty(); ++k) emit(body, code);
        if (n.max == -1) {
          // The Split either enters the body or leaves, and the Jump returns to it. "a+" becomes 0
          // Char a; 1 Split 2,4; 2 Char a; 3 Jump 1; 4 Match.
          std::size_t split = code.size();
          code.push_back(op_inst(Inst::Op::Split));
          code[split].x = static_cast<int>(code.size());
          emit(body, code);
          Inst back = op_inst(Inst::Op::Jump);
          back.x = static_cast<int>(split);
          code.push_back(back);
          code[split].y = static_cast<int>(code.size());
          return;
        }
        // Each optional copy has its own Split, and all of them leave to the same end. "a{2,4}"
        // becomes 0 and 1 Char a; 2 Split 3,6; 3 Char a; 4 Split 5,6; 5 Char a; 6 Match.
        std::vector<std::size_t> splits;
        for (int k = n.min; k < n.max && error_.empty(); ++k) {
          splits.push_back(code.size());
          code.push_back(op_inst(Inst::Op::Split));
          code[splits.back()].x = static_cast<int>(code.size());
          emit(body, code);
        }
        for (auto s : splits) code[s].y = static_cast<int>(code.size());
        return;
      }
    }
  }

  std::string_view p_;
  std::size_t i_ = 0;
  std::string error_;
};

bool in_class(const Inst& in, char32_t c) {
  bool hit = std::any_of(in.ranges.begin(), in.ranges.end(), [c](auto r) { return c >= r.first && c <= r.second; });
  // A negated class inverts the hit, so "[^a]" accepts a newline, which Any does not.
  return hit != in.negated;
}

// Adds pc and what it reaches without reading a character.
void add_thread(const Code& code, std::vector<int>& list, std::vector<uint32_t>& mark, uint32_t gen, int pc,
                std::size_t& steps) {
  std::vector<int> stack = {pc};
  while (!stack.empty()) {
    int p = stack.back();
    stack.pop_back();
    // A mark equal to `gen` means this instruction was already reached at this position. That
    // drops duplicate threads and also ends loops that read nothing, such as the one in "(a*)*".
    if (mark[static_cast<std::size_t>(p)] == gen) continue;
    mark[static_cast<std::size_t>(p)] = gen;
    ++steps;
    const Inst& in = code[static_cast<std::size_t>(p)];
    if (in.op == Inst::Op::Jump) stack.push_back(in.x);
    else if (in.op == Inst::Op::Split) {
      // Both targets are followed; which comes first affects only the order of the list, not
      // whether the text matches.
      stack.push_back(in.y);
      stack.push_back(in.x);
    } else list.push_back(p);
  }
}

}  // namespace

// Returns null and sets `error` on failure. A partly filled program is dropped with the Regex and
// never reaches the caller.
std::unique_ptr<Regex> Regex::compile(std::string_view pattern, std::string& error) {
  if (pattern.size() > kMaxPatternBytes) {
    error = "the pattern is longer than " + std::to_string(kMaxPatternBytes) + " bytes";
    return nullptr;
  }
  std::unique_ptr<Regex> re(new Regex());
  re->program_ = std::make_unique<Program>();
  if (!Compiler(pattern).run(re->program_->code, error)) return nullptr;
  return re;
}

// `steps` is added to, not reset, so one counter can span several matches. An empty result means
// the limit was passed and says nothing about a match.
std::optional<bool> Regex::full_match(std::string_view text, std::size_t& steps, std::size_t limit) const {
  const Code& code = program_->code;
  std::vector<uint32_t> mark(code.size(), 0);
  // Starts at 1 because the marks start at 0. Raising it for each code point makes all old marks
  // stale without clearing the vector.
  uint32_t gen = 1;
  std::vector<int> current, next;
  add_thread(code, current, mark, gen, 0, steps);
  std::size_t i = 0;
  while (i < text.size() && !current.empty()) {
    const char32_t c = next_code_point(text, i);
    ++gen;
    next.clear();
    for (int pc : current) {
      const Inst& in = code[static_cast<std::size_t>(pc)];
      ++steps;
      bool ok = (in.op == Inst::Op::Char && in.c == c) || (in.op == Inst::Op::Any && c != '\n') ||
                (in.op == Inst::Op::Class && in_class(in, c));
      // pc + 1 stays inside the program, because the last instruction is Match and it never
      // accepts a character. For the same reason a match of just a prefix dies at the next
      // character.
      if (ok) add_thread(code, next, mark, gen, pc + 1, steps);
    }
    std::swap(current, next);
    // Checked once per code point, so the count can pass the limit by at most about two steps per
    // instruction before the run stops.
    if (steps > limit) return std::nullopt;
  }
  // The threads died before the end of the text, so no match can cover all of it.
  if (i < text.size()) return false;
  return std::any_of(current.begin(), current.end(),
                     [&](int pc) { return code[static_cast<std::size_t>(pc)].op == Inst::Op::Match; });
}

}  // namespace lc::rules
