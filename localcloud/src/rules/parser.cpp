/*
 * Builds the tree of a rules file by recursive descent over the token list, then checks the names
 * used in match blocks against what is in scope there. Blocks are read by file, body, allow and
 * function; conditions go through one method per level of precedence, from conditional down to
 * primary, each calling the next tighter one. All of them share the cursor i_, the nesting count
 * depth_ and error_, which keeps the first failure. Once it is set, loops stop and expect and name
 * do nothing, so callers need not test after every step. The result holds either the rules or an
 * error.
 */
#include "rules/parser.hpp"

#include "rules/lexer.hpp"

#include <algorithm>
#include <array>

namespace lc::rules {

namespace {

// Functions called by bare name. A function of the file with the same name takes precedence,
// because check_expr looks here only when it found none.
constexpr std::array<std::string_view, 7> kFunctions = {"get", "exists", "getAfter", "existsAfter", "int", "float",
                                                        "string"};
// The type of the receiver is unknown while parsing, so a name listed here is accepted after any
// expression.
constexpr std::array<std::string_view, 27> kMethods = {
    "size",         "keys",          "values",       "get",        "diff",        "hasAll",     "hasAny",
    "hasOnly",      "affectedKeys",  "addedKeys",    "removedKeys", "changedKeys", "unchangedKeys", "matches",
    "lower",        "upper",         "trim",         "toSet",      "concat",      "union",      "intersection",
    "difference",   "toMillis",      "seconds",      "nanos",      "join",        "removeAll"};
// The words accepted to the right of "is". The array sizes here must match the entries, or the
// rest would be empty names.
constexpr std::array<std::string_view, 12> kTypes = {"bool",  "int",  "float",  "number",    "string", "list",
                                                     "map",   "path", "bytes",  "timestamp", "latlng", "set"};

using Kind = Token::Kind;

// Names visible at one point of the file, innermost last.
struct Scope {
  std::vector<std::string> names;
};

class Parser {
 public:
  // The list must not be empty and must close with End, as a successful tokenize leaves it; peek
  // and take rely on that.
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  ParseResult run() {
    ParseResult out;
    auto rules = std::make_unique<Ruleset>();
    file(*rules);
    // Runs only on a complete tree. After a failed parse a function may lack its result, and
    // check_match dereferences it.
    if (error_.empty()) check_names(*rules);
    if (!error_.empty()) {
      out.error = error_;
      return out;
    }
    out.rules = std::move(rules);
    return out;
  }

 private:
  // Looking past the end yields End again, so a lookahead needs no bounds check.
  const Token& peek(std::size_t ahead = 0) const { return t_[std::min(i_ + ahead, t_.size() - 1)]; }
  bool failed() const { return !error_.empty(); }
  void fail(Position at, const std::string& why) {
    if (error_.empty()) error_ = describe(at) + ": " + why;
  }
  void fail_here(const std::string& why) { fail(peek().at, why); }
  bool is_symbol(std::string_view s, std::size_t ahead = 0) const {
    return peek(ahead).kind == Kind::Symbol && peek(ahead).text == s;
  }
  bool is_name(std::string_view s) const { return peek().kind == Kind::Name && peek().text == s; }
  // The reference stays valid after the step, since t_ is not changed once the parser is built.
  // The cursor stops on End, so taking it again is harmless.
  const Token& take() {
    const Token& t = peek();
    if (i_ < t_.size() - 1) ++i_;
    return t;
  }
  // Does nothing after a failure, which lets callers write several expects in a row and test
  // failed() once.
  bool expect(std::string_view symbol) {
    if (failed()) return false;
    if (!is_symbol(symbol)) {
      fail_here("expected '" + std::string(symbol) + "' here" + found());
      return false;
    }
    take();
    return true;
  }
  std::string found() const {
    const Token& t = peek();
    if (t.kind == Kind::End) return ", found the end of the file";
    if (t.kind == Kind::String) return ", found a string";
    return ", found '" + t.text + "'";
  }
  // Keywords are Name tokens too, so a field may be called "match" or "in". After a failure the
  // result is empty and must not be relied on.
  std::string name(const char* what) {
    if (failed()) return {};
    if (peek().kind != Kind::Name) {
      fail_here(std::string("expected ") + what + found());
      return {};
    }
    return take().text;
  }
  // On success the caller owes one --depth_. On failure the count stays raised, which does not
  // matter because error_ ends the parse.
  bool enter(Position at) {
    if (++depth_ > kMaxDepth) {
      fail(at, "nesting is deeper than " + std::to_string(kMaxDepth) + " levels");
      return false;
    }
    return true;
  }

  void file(Ruleset& rules) {
    if (!is_name("rules_version")) {
      fail_here("the file must start with rules_version = '2'");
      return;
    }
    take();
    expect("=");
    if (failed()) return;
    if (peek().kind != Kind::String || peek().text != "2") {
      fail_here("only rules_version = '2' is supported");
      return;
    }
    take();
    expect(";");
    if (!is_name("service")) {
      fail_here("expected 'service cloud.firestore'" + found());
      return;
    }
    take();
    Position at = peek().at;
    // The lexer splits at the dot, so cloud.firestore arrives as three tokens and is joined again
    // here.
    std::string service = name("a service name");
    while (!failed() && is_symbol(".")) {
      take();
      service += "." + name("a service name");
    }
    if (failed()) return;
    if (service != "cloud.firestore") {
      fail(at, "only 'service cloud.firestore' is supported, not '" + service + "'");
      return;
    }
    expect("{");
    bool documents = false;
    while (!failed() && !is_symbol("}")) {
      if (is_name("function")) {
        rules.functions.push_back(function());
      } else if (is_name("match")) {
        Position m = take().at;
        // The one top-level match: /databases/{database}/documents.
        std::vector<Segment> p = pattern();
        if (failed()) return;
        if (p.size() != 3 || p[0].kind != Segment::Kind::Fixed || p[0].text != "databases" ||
            p[1].kind != Segment::Kind::Wildcard || p[2].kind != Segment::Kind::Fixed || p[2].text != "documents") {
          fail(m, "the service's match must be /databases/{database}/documents");
          return;
        }
        // Several /databases blocks are merged into the one rules.documents. There is a single
        // database_var for all of them, so {database} in one and {db} in another is refused.
        if (documents && rules.database_var != p[1].text) {
          fail(m, "every /databases match must name its variable alike");
          return;
        }
        documents = true;
        rules.database_var = p[1].text;
        rules.documents.at = m;
        // The pattern itself is not stored in rules.documents, only its variable, which is why
        // check_names adds that name by hand.
        body(rules.documents);
      } else {
        fail_here("expected 'match' or 'function'" + found());
      }
    }
    expect("}");
    if (!failed() && peek().kind != Kind::End) fail_here("nothing may follow the service block");
    if (!failed() && !documents) fail_here("the file has no match /databases/{database}/documents");
  }

  // "/users/{uid}/x/{rest=**}"
  std::vector<Segment> pattern() {
    std::vector<Segment> out;
    if (!is_symbol("/")) {
      fail_here("a match path starts with '/'" + found());
      return out;
    }
    while (!failed() && is_symbol("/")) {
      take();
      Segment s;
      if (is_symbol("{")) {
        take();
        s.kind = Segment::Kind::Wildcard;
        s.text = name("a wildcard name");
        if (is_symbol("=")) {
          take();
          // The lexer has no "**" symbol, so it arrives as two "*" tokens and needs one token of
          // lookahead.
          if (!is_symbol("*") || !is_symbol("*", 1)) {
            fail_here("a wildcard may only be {name} or {name=**}");
            return out;
          }
          take();
          take();
          s.kind = Segment::Kind::Rest;
        }
        expect("}");
      } else if (peek().kind == Kind::Name || peek().kind == Kind::Int) {
        s.text = take().text;
        // Ids such as "my-room" arrive as several tokens without space between.
        while (!failed() && !peek().space_before && is_symbol("-")) {
          take();
          if (peek().kind != Kind::Name && peek().kind != Kind::Int) {
            fail_here("expected the rest of a path segment");
            return out;
          }
          s.text += "-" + take().text;
        }
      } else {
        fail_here("expected a path segment" + found());
        return out;
      }
      // The rest wildcard need not come last: /{path=**}/posts/{id} is accepted, but a second
      // {name=**} in the same pattern is not.
      if (s.kind == Segment::Kind::Rest &&
          std::any_of(out.begin(), out.end(), [](const Segment& o) { return o.kind == Segment::Kind::Rest; })) {
        fail_here("a match may hold only one {name=**}");
        return out;
      }
      out.push_back(std::move(s));
    }
    return out;
  }

  // Reads the braces of a match whose pattern the caller has already taken. Each nested match is
  // one more level of depth, which bounds the recursion.
  void body(Match& m) {
    if (!enter(m.at)) return;
    expect("{");
    while (!failed() && !is_symbol("}")) {
      if (is_name("match")) {
        Match child;
        child.at = take().at;
        child.pattern = pattern();
        if (failed()) return;
        body(child);
        // Can only be tested after the child's body is read, because its nested matches are not
        // known before. A {name=**} match may still hold allows and functions.
        if (!failed() && !child.matches.empty() &&
            std::any_of(child.pattern.begin(), child.pattern.end(),
                        [](const Segment& o) { return o.kind == Segment::Kind::Rest; })) {
          fail(child.matches.front().at, "a match inside one with {name=**} is not supported");
          return;
        }
        m.matches.push_back(std::move(child));
      } else if (is_name("allow")) {
        m.allows.push_back(allow());
      } else if (is_name("function")) {
        m.functions.push_back(function());
      } else {
        fail_here("expected 'match', 'allow' or 'function'" + found());
      }
    }
    expect("}");
    --depth_;
  }

  // Operations gather as bits in one mask, so "read, create" gives kGet, kList and kCreate, and
  // naming one twice changes nothing. Without a colon, as in "allow read;", the condition stays
  // null.
  Allow allow() {
    Allow a;
    a.at = take().at;
    while (!failed()) {
      Position at = peek().at;
      std::string m = name("an operation (read, get, list, write, create, update, delete)");
      if (failed()) break;
      if (m == "read") a.methods |= kGet | kList;
      else if (m == "get") a.methods |= kGet;
      else if (m == "list") a.methods |= kList;
      else if (m == "write") a.methods |= kCreate | kUpdate | kDelete;
      else if (m == "create") a.methods |= kCreate;
      else if (m == "update") a.methods |= kUpdate;
      else if (m == "delete") a.methods |= kDelete;
      else fail(at, "unknown operation '" + m + "'");
      if (!is_symbol(",")) break;
      take();
    }
    if (!failed() && is_symbol(":")) {
      take();
      if (!is_name("if")) {
        fail_here("expected 'if'" + found());
        return a;
      }
      take();
      a.condition = expression();
    }
    expect(";");
    return a;
  }

  // A body is any number of lets followed by exactly one return. The lets keep their order, which
  // check_match needs to decide what each of them can see.
  Function function() {
    Function f;
    f.at = take().at;
    f.name = name("a function name");
    expect("(");
    while (!failed() && !is_symbol(")")) {
      f.params.push_back(name("a parameter name"));
      if (!is_symbol(",")) break;
      take();
    }
    expect(")");
    expect("{");
    while (!failed() && is_name("let")) {
      take();
      Let l;
      l.name = name("a variable name");
      expect("=");
      l.value = expression();
      expect(";");
      f.lets.push_back(std::move(l));
    }
    if (!failed() && !is_name("return")) {
      fail_here("expected 'let' or 'return'" + found());
      return f;
    }
    take();
    f.result = expression();
    // The semicolon after the returned expression is optional, unlike the one after a let.
    if (is_symbol(";")) take();
    expect("}");
    return f;
  }

  // Each link of a left-nested chain (a && b && c, x.y.z) is one level of
  // the tree, so it counts towards the depth bound until the chain ends.
  class Chain {
   public:
    explicit Chain(Parser& p) : p_(p) {}
    // Gives back what deeper took, also on an early exit. deeper counts before it calls enter, so
    // levels_ matches depth_ even when the bound is hit.
    ~Chain() { p_.depth_ -= levels_; }
    bool deeper() {
      ++levels_;
      return p_.enter(p_.peek().at);
    }
   private:
    Parser& p_;
    int levels_ = 0;
  };

  ExprPtr node(ExprKind kind, Position at) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->at = at;
    return e;
  }

  // Entry point for a full expression, used again for arguments, indexes, parentheses and list
  // items, so each of these costs one level. After a failure it returns a Null node rather than a
  // null pointer, so callers can store the result untested.
  ExprPtr expression() {
    if (failed()) return node(ExprKind::Null, peek().at);
    if (!enter(peek().at)) return node(ExprKind::Null, peek().at);
    ExprPtr e = conditional();
    --depth_;
    return e;
  }

  // The kids are condition, then-value and else-value, in that order. The last is a full
  // expression, so a ? b : c ? d : e reads as a ? b : (c ? d : e).
  ExprPtr conditional() {
    ExprPtr c = logical_or();
    if (failed() || !is_symbol("?")) return c;
    auto e = node(ExprKind::Conditional, take().at);
    e->kids.push_back(std::move(c));
    e->kids.push_back(expression());
    expect(":");
    e->kids.push_back(expression());
    return e;
  }

  ExprPtr logical_or() {
    ExprPtr left = logical_and();
    Chain chain(*this);
    // deeper() stands last so that a level is taken only when an operator is really there. For a
    // || b || c the loop runs twice and gives Or(Or(a, b), c).
    while (!failed() && is_symbol("||") && chain.deeper()) {
      auto e = node(ExprKind::Or, take().at);
      e->kids.push_back(std::move(left));
      e->kids.push_back(logical_and());
      left = std::move(e);
    }
    return left;
  }

  // Binds tighter than ||, as its operands are complete before logical_or sees them: a || b && c
  // becomes Or(a, And(b, c)).
  ExprPtr logical_and() {
    ExprPtr left = relation();
    Chain chain(*this);
    while (!failed() && is_symbol("&&") && chain.deeper()) {
      auto e = node(ExprKind::And, take().at);
      e->kids.push_back(std::move(left));
      e->kids.push_back(relation());
      left = std::move(e);
    }
    return left;
  }

  // Comparisons, "in" and "is" share one level and group from the left, so a == b == c compares
  // the result of a == b with c. "in" and "is" arrive as Name tokens, which is why they are tested
  // apart from the symbols.
  ExprPtr relation() {
    ExprPtr left = additive();
    Chain chain(*this);
    while (!failed()) {
      const Token& t = peek();
      const bool op = t.kind == Kind::Symbol && (t.text == "==" || t.text == "!=" || t.text == "<" ||
                                                 t.text == "<=" || t.text == ">" || t.text == ">=");
      if (!op && !is_name("in") && !is_name("is")) break;
      if (!chain.deeper()) break;
      if (op || is_name("in")) {
        auto e = node(ExprKind::Binary, t.at);
        e->text = take().text;
        e->kids.push_back(std::move(left));
        e->kids.push_back(additive());
        left = std::move(e);
      } else if (is_name("is")) {
        // The type is a plain word kept in text, not a kid, so it never goes through the name
        // check. A misspelt one already fails while parsing.
        auto e = node(ExprKind::Is, take().at);
        Position at = peek().at;
        e->text = name("a type name");
        if (!failed() && std::find(kTypes.begin(), kTypes.end(), e->text) == kTypes.end())
          fail(at, "unknown type '" + e->text + "'");
        e->kids.push_back(std::move(left));
        left = std::move(e);
      } else {
        break;
      }
    }
    return left;
  }

  // Groups from the left, which matters for minus: 10 - 3 - 2 becomes (10 - 3) - 2, giving 5 and
  // not 9.
  ExprPtr additive() {
    ExprPtr left = multiplicative();
    Chain chain(*this);
    while (!failed() && (is_symbol("+") || is_symbol("-")) && chain.deeper()) {
      auto e = node(ExprKind::Binary, peek().at);
      e->text = take().text;
      e->kids.push_back(std::move(left));
      e->kids.push_back(multiplicative());
      left = std::move(e);
    }
    return left;
  }

  ExprPtr multiplicative() {
    ExprPtr left = unary();
    Chain chain(*this);
    while (!failed() && (is_symbol("*") || is_symbol("/") || is_symbol("%")) && chain.deeper()) {
      auto e = node(ExprKind::Binary, peek().at);
      e->text = take().text;
      e->kids.push_back(std::move(left));
      e->kids.push_back(unary());
      left = std::move(e);
    }
    return left;
  }

  // Calls itself for repeated signs, and each sign takes a level, so a long run of "!" cannot
  // exhaust the stack. It binds tighter than the binary operators and looser than postfix: !a.b ==
  // c reads as (!(a.b)) == c.
  ExprPtr unary() {
    if (is_symbol("!") || is_symbol("-")) {
      Position at = peek().at;
      if (!enter(at)) return node(ExprKind::Null, at);
      auto e = node(ExprKind::Unary, at);
      e->text = take().text;
      e->kids.push_back(unary());
      --depth_;
      return e;
    }
    return postfix();
  }

  // Wraps what it has read so far in a new node for each suffix: request.auth.uid becomes
  // Member(Member(request, auth), uid).
  ExprPtr postfix() {
    ExprPtr e = primary();
    Chain chain(*this);
    while (!failed()) {
      if (!is_symbol(".") && !is_symbol("[")) break;
      if (!chain.deeper()) break;
      if (is_symbol(".")) {
        Position at = take().at;
        Position name_at = peek().at;
        std::string member = name("a field or method name");
        if (failed()) break;
        // The parenthesis decides between method and field: x.size() must name a listed method,
        // while x.size is a Member and any name will do.
        if (is_symbol("(")) {
          if (!is_builtin_method(member)) {
            fail(name_at, "the method '" + member + "' is not supported");
            break;
          }
          auto call = node(ExprKind::Method, at);
          call->text = member;
          // The receiver has to be the first kid before arguments appends the rest, so x.hasAny(y)
          // has the kids x and y.
          call->kids.push_back(std::move(e));
          arguments(*call);
          e = std::move(call);
        } else {
          auto m = node(ExprKind::Member, at);
          m->text = member;
          m->kids.push_back(std::move(e));
          e = std::move(m);
        }
      } else if (is_symbol("[")) {
        auto ix = node(ExprKind::Index, take().at);
        ix->kids.push_back(std::move(e));
        ix->kids.push_back(expression());
        expect("]");
        e = std::move(ix);
      } else {
        break;
      }
    }
    return e;
  }

  // Adds to the kids already there. The test for ")" after each comma means that a trailing comma
  // is accepted, as it is in lists, maps and parameters.
  void arguments(Expr& call) {
    expect("(");
    while (!failed() && !is_symbol(")")) {
      call.kids.push_back(expression());
      if (!is_symbol(",")) break;
      take();
    }
    expect(")");
  }

  ExprPtr primary() {
    const Token& t = peek();
    if (failed()) return node(ExprKind::Null, t.at);
    switch (t.kind) {
      case Kind::Int: {
        auto e = node(ExprKind::Int, t.at);
        e->integer = take().integer;
        return e;
      }
      case Kind::Float: {
        auto e = node(ExprKind::Float, t.at);
        e->number = take().number;
        return e;
      }
      case Kind::String: {
        auto e = node(ExprKind::String, t.at);
        e->text = take().text;
        return e;
      }
      case Kind::Name: {
        if (t.text == "true" || t.text == "false") {
          auto e = node(ExprKind::Bool, t.at);
          e->boolean = take().text == "true";
          return e;
        }
        if (t.text == "null") return node(ExprKind::Null, take().at);
        // A name before "(" is a call and does not have to be a variable. Whether the function
        // exists is left to check_names, since it may be declared further down.
        if (is_symbol("(", 1)) {
          auto e = node(ExprKind::Call, t.at);
          e->text = take().text;
          arguments(*e);
          return e;
        }
        auto e = node(ExprKind::Name, t.at);
        e->text = take().text;
        return e;
      }
      case Kind::Symbol:
        // Parentheses leave no node of their own; the grouping shows only in the shape of the
        // tree.
        if (t.text == "(") {
          take();
          ExprPtr e = expression();
          expect(")");
          return e;
        }
        if (t.text == "[") {
          auto e = node(ExprKind::List, take().at);
          while (!failed() && !is_symbol("]")) {
            e->kids.push_back(expression());
            if (!is_symbol(",")) break;
            take();
          }
          expect("]");
          return e;
        }
        if (t.text == "{") {
          // Keys and values alternate in kids, so {'a': 1, 'b': 2} has four of them. The current
          // token is known to be a string, so primary() reads just the key.
          auto e = node(ExprKind::Map, take().at);
          while (!failed() && !is_symbol("}")) {
            if (peek().kind != Kind::String) {
              fail_here("a map key must be a string" + found());
              break;
            }
            e->kids.push_back(primary());
            expect(":");
            e->kids.push_back(expression());
            if (!is_symbol(",")) break;
            take();
          }
          expect("}");
          return e;
        }
        // A slash starts a path only where an operand is expected. After an operand,
        // multiplicative takes it as division.
        if (t.text == "/") return path();
        break;
      default:
        break;
    }
    fail_here("expected an expression" + found());
    return node(ExprKind::Null, t.at);
  }

  // /databases/$(database)/documents/users/$(request.auth.uid)
  ExprPtr path() {
    auto e = node(ExprKind::Path, peek().at);
    bool first = true;
    // Only the first slash may have a space before it. In /a/b /c the path ends after b, and the
    // last slash is left to multiplicative as a division.
    while (!failed() && is_symbol("/") && (first || !peek().space_before)) {
      first = false;
      take();
      PathPart part;
      if (is_symbol("$") && !peek().space_before) {
        take();
        expect("(");
        // The part keeps either a tree in expr or fixed text, and check_expr tells them apart by
        // whether expr is set.
        part.expr = expression();
        expect(")");
      } else if (!peek().space_before && (peek().kind == Kind::Name || peek().kind == Kind::Int)) {
        part.text = take().text;
        while (!failed() && is_symbol("-") && !peek().space_before) {
          take();
          if (peek().space_before || (peek().kind != Kind::Name && peek().kind != Kind::Int)) {
            fail_here("expected the rest of a path segment");
            break;
          }
          part.text += "-" + take().text;
        }
      } else {
        fail_here("expected a path segment or $(expression)" + found());
        break;
      }
      e->path.push_back(std::move(part));
    }
    return e;
  }

  // Every name is a variable in scope, a function of the file or a built-in.
  void check_names(const Ruleset& rules) {
    std::vector<const std::vector<Function>*> functions = {&rules.functions};
    // These names are visible in every match block; wildcards, parameters and lets are added on
    // the way down.
    std::vector<std::string> vars = {"request", "resource", rules.database_var};
    check_match(rules.documents, functions, vars);
  }

  // Walks the match tree with two stacks. Names and functions of this match are added before its
  // contents are checked and removed at the end, so children see them and siblings do not.
  void check_match(const Match& m, std::vector<const std::vector<Function>*>& functions,
                   std::vector<std::string>& vars) {
    const std::size_t vars_before = vars.size();
    for (const auto& s : m.pattern) {
      if (s.kind != Segment::Kind::Fixed) vars.push_back(s.text);
    }
    // The whole list goes in before any body is checked, so functions of one match can call each
    // other in any order.
    functions.push_back(&m.functions);
    for (const auto& f : m.functions) {
      // Works on a copy, so that parameters and lets of one function do not leak into the next or
      // into the allow conditions.
      std::vector<std::string> inner = vars;
      inner.insert(inner.end(), f.params.begin(), f.params.end());
      for (const auto& l : f.lets) {
        check_expr(*l.value, functions, inner);
        // Added only after its value was checked: a let can use the ones before it, but not itself
        // or later ones.
        inner.push_back(l.name);
      }
      check_expr(*f.result, functions, inner);
    }
    for (const auto& a : m.allows) {
      if (a.condition) check_expr(*a.condition, functions, vars);
    }
    for (const auto& child : m.matches) check_match(child, functions, vars);
    functions.pop_back();
    vars.resize(vars_before);
  }

  // Visits the node, then its kids and the expressions inside a path. It stops at the first error,
  // since failed() is tested on entry.
  void check_expr(const Expr& e, const std::vector<const std::vector<Function>*>& functions,
                  const std::vector<std::string>& vars) {
    if (failed()) return;
    if (e.kind == ExprKind::Name && std::find(vars.begin(), vars.end(), e.text) == vars.end())
      fail(e.at, "unknown name '" + e.text + "'");
    if (e.kind == ExprKind::Call) {
      const Function* found = nullptr;
      for (const auto* list : functions) {
        for (const auto& f : *list) {
          // There is no break, so the last hit wins. The lists run from the outermost match to the
          // innermost, so an inner function hides an outer one of the same name.
          if (f.name == e.text) found = &f;
        }
      }
      // Only functions of the file have their argument count compared; for built-ins just the name
      // is checked here.
      if (found && found->params.size() != e.kids.size())
        fail(e.at, "'" + e.text + "' takes " + std::to_string(found->params.size()) + " arguments");
      if (!found && !is_builtin_function(e.text)) fail(e.at, "the function '" + e.text + "' is not supported");
    }
    for (const auto& k : e.kids) check_expr(*k, functions, vars);
    for (const auto& p : e.path) {
      if (p.expr) check_expr(*p.expr, functions, vars);
    }
  }

  std::vector<Token> t_;
  std::size_t i_ = 0;
  // Levels open at this moment, counted together for match blocks, expressions, unary signs and
  // operator chains.
  int depth_ = 0;
  std::string error_;
};

}  // namespace

// The comparison is exact and depends on case, so "getafter" is not found.
bool is_builtin_function(std::string_view name) {
  return std::find(kFunctions.begin(), kFunctions.end(), name) != kFunctions.end();
}

bool is_builtin_method(std::string_view name) {
  return std::find(kMethods.begin(), kMethods.end(), name) != kMethods.end();
}

// A lexer error is passed on as it is, and the parser is not started, because the token list is
// then empty and has no End.
ParseResult parse_rules(std::string_view source) {
  auto lexed = tokenize(source);
  if (!lexed.error.empty()) return {nullptr, lexed.error};
  return Parser(std::move(lexed.tokens)).run();
}

}  // namespace lc::rules
