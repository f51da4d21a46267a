// The syntax tree of a rules file: positions on every node so that a
// refusal or an evaluation error can name its line and column.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lc::rules {

struct Position {
  int line = 1;
  int column = 1;
};

std::string describe(Position at);  // "line 3, column 14"

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class ExprKind {
  Null, Bool, Int, Float, String,  // literals
  Name,                            // a variable, parameter or wildcard
  Path,                            // /databases/$(database)/documents/...
  List, Map,                       // [a, b], {'k': v}
  Member,                          // kids[0].text
  Index,                           // kids[0][kids[1]]
  Call,                            // text(kids...), a function of the file or a built-in
  Method,                          // kids[0].text(kids[1...])
  Unary,                           // text is "!" or "-"
  Binary,                          // text is the operator: == != < <= > >= + - * / % in
  And, Or,                         // kids[0] && kids[1]
  Conditional,                     // kids[0] ? kids[1] : kids[2]
  Is,                              // kids[0] is text
};

// One segment of a path literal: fixed text, or an expression $(...).
struct PathPart {
  std::string text;
  ExprPtr expr;
};

struct Expr {
  ExprKind kind = ExprKind::Null;
  Position at;
  std::string text;
  bool boolean = false;
  int64_t integer = 0;
  double number = 0;
  std::vector<ExprPtr> kids;  // Map: key, value, key, value...
  std::vector<PathPart> path;
};

struct Let {
  std::string name;
  ExprPtr value;
};

struct Function {
  std::string name;
  Position at;
  std::vector<std::string> params;
  std::vector<Let> lets;
  ExprPtr result;
};

// The operations an allow statement names.
enum Method : unsigned { kGet = 1, kList = 2, kCreate = 4, kUpdate = 8, kDelete = 16 };

struct Allow {
  unsigned methods = 0;
  Position at;
  ExprPtr condition;  // null: always
};

struct Segment {
  enum class Kind { Fixed, Wildcard, Rest };  // users, {uid}, {path=**}
  Kind kind = Kind::Fixed;
  std::string text;  // the fixed text or the variable's name
};

struct Match {
  Position at;
  std::vector<Segment> pattern;
  std::vector<Function> functions;
  std::vector<Allow> allows;
  std::vector<Match> matches;
};

// A whole file: `service cloud.firestore` with its top-level functions and
// the matches below /databases/{database}/documents, whose variable name is
// `database_var`.
struct Ruleset {
  std::vector<Function> functions;
  std::string database_var;
  Match documents;  // pattern empty: the documents root
};

}  // namespace lc::rules
