/*
 * Decides whether a parsed ruleset allows one request. The constructor builds the request and
 * resource values, then run() collects the matches whose pattern fits the path and evaluates their
 * allow conditions until one is true. Conditions are walked recursively through eval(), which
 * charges a step and checks nesting before the node itself is handled. Failures travel as error
 * values rather than exceptions, and an extra unknown mark tells "cannot be proved for a query"
 * from an ordinary error. Document reads go through a budget that also caches their results.
 */
#include "rules/evaluator.hpp"

#include "rules/regex.hpp"
#include "rules/value.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lc::rules {

namespace {

using T = Value::Type;
using security::Op;

// The name is a view into the ruleset's own strings or a literal, so the ruleset must outlive each
// Env. Lookup runs from the back of the vector, which makes a later binding hide an earlier one of
// the same name.
struct Binding {
  std::string_view name;
  Value value;
};
using Env = std::vector<Binding>;

// Puts the node's line and column before the reason. Pass unknown = true when the failure comes
// from query documents that cannot be known, so that is_unknown() recognises it later.
Value err(const Expr& at, const std::string& why, bool unknown = false) {
  return Value::error(describe(at.at) + ": " + why, unknown);
}

// A QueryData value is not an error, yet it stands for data known only through the query's
// filters. Code about to compare or convert a value asks here first, so such a value is refused
// rather than judged by its type.
bool is_unknown(const Value& v) { return v.type == T::QueryData || (v.is_error() && v.unknown); }

Value unknown_doc(const Expr& at) {
  return err(at, "the query's documents are not known here, so the rule cannot be proved for all of them", true);
}

// Maps the operation to the single bit tested against Allow::methods, where an allow for get and
// list holds 1 | 2 = 3. The 0 at the end matches no allow statement.
unsigned method_bit(Op op) {
  switch (op) {
    case Op::Get: return kGet;
    case Op::List: return kList;
    case Op::Create: return kCreate;
    case Op::Update: return kUpdate;
    case Op::Delete: return kDelete;
  }
  return 0;
}

const char* method_name(Op op) {
  switch (op) {
    case Op::Get: return "get";
    case Op::List: return "list";
    case Op::Create: return "create";
    case Op::Update: return "update";
    case Op::Delete: return "delete";
  }
  return "";
}

// A match that applies to the request's document, with its variables.
struct Applied {
  // Pointers into the ruleset, which must stay unchanged meanwhile. The last entry is the match
  // whose allow statements count; the ones before it matter for finding functions.
  std::vector<const Match*> chain;  // outermost first
  Env wildcards;
};

// Evaluates one request against one ruleset. It keeps references to both, and budget_ may point at
// its own member, so an instance must not be copied or moved and must not outlive its arguments.
class Evaluation {
 public:
  Evaluation(const Ruleset& rules, const security::Principal* who, const security::AccessRequest& req)
      : rules_(rules), req_(req) {
    own_budget_.limit = security::kReadLimit;
    // A budget supplied with the request is used in place of the local one, so evaluations that
    // share it also share its cached reads and its limit.
    budget_ = req.budget ? req.budget : &own_budget_;
    build_request(who);
  }

  // One true condition in any applicable match is enough, so a false or failing condition does not
  // end the search. When none is true, the decision carries the reason of the last condition
  // tried, or a "no allow statement" text if none was evaluated.
  Decision run() {
    Decision d;
    std::vector<Applied> applied;
    collect(applied);
    const unsigned bit = method_bit(req_.op);
    for (const auto& a : applied) {
      const Match* m = a.chain.back();
      for (const auto& allow : m->allows) {
        if ((allow.methods & bit) == 0) continue;
        if (!allow.condition) return {true, {}};
        // find_function() and call() read these two members, so they must be set before eval().
        // The pointer stays valid because applied is not changed once collect() has returned.
        chain_ = &a.chain;
        env_base_ = base_env(a.wildcards);
        Env env = env_base_;
        // Each condition gets the full step allowance, while the document budget runs on across
        // all conditions of the request.
        steps_ = 0;
        Value v = eval(*allow.condition, env, 0);
        if (v.is_true()) return {true, {}};
        // An error value already holds its position and text. Any other outcome here is false or a
        // value that is not a bool, which shown() puts into words.
        d.reason = v.is_error() ? v.text : describe(allow.at) + ": the condition is " + shown(v);
      }
    }
    if (d.reason.empty()) d.reason = std::string("no allow statement for ") + method_name(req_.op) + " matches " + req_.path;
    return d;
  }

 private:
  static std::string shown(const Value& v) {
    if (v.type == T::Bool) return v.boolean ? "true" : "false";
    return std::string("a ") + type_name(v.type) + ", not a bool";
  }

  // Builds what the rules see as request and resource. A caller without a uid counts as signed
  // out: auth is then null, so a rule can test request.auth != null, while request.auth.uid gives
  // an error.
  void build_request(const security::Principal* who) {
    Map request;
    if (who && !who->uid.empty()) {
      Map token;
      token.emplace("sub", Value::of_string(who->uid));
      if (!who->email.empty()) token.emplace("email", Value::of_string(who->email));
      if (!who->name.empty()) token.emplace("name", Value::of_string(who->name));
      Map auth;
      auth.emplace("uid", Value::of_string(who->uid));
      auth.emplace("token", Value::of_map(std::move(token)));
      request.emplace("auth", Value::of_map(std::move(auth)));
    } else {
      request.emplace("auth", Value::null());
    }
    request.emplace("method", Value::of_string(method_name(req_.op)));
    request.emplace("time", Value::of_timestamp(req_.time_us));
    request.emplace("path", path_of(req_.database, req_.path));
    // The document as it would be after the write exists for create and update only. For the other
    // operations request.resource is null, even if the request carries an after state.
    if (req_.after && (req_.op == Op::Create || req_.op == Op::Update))
      request.emplace("resource", resource_of(req_.database, req_.path, *req_.after));
    else
      request.emplace("resource", Value::null());
    if (req_.op == Op::List) {
      Map query;
      const auto* q = req_.query;
      // An absent limit becomes null, but an absent offset becomes 0, so a rule can compare the
      // offset without testing it first.
      query.emplace("limit", q && q->limit ? Value::of_int(*q->limit) : Value::null());
      query.emplace("offset", Value::of_int(q ? q->offset : 0));
      request.emplace("query", Value::of_map(std::move(query)));
    }
    request_ = Value::of_map(std::move(request));
    // A list is judged before its documents are known. The data can answer only what the query's
    // equality filters fix, and the id and name are unknown errors, so a condition that depends on
    // them fails unless && or || settles it otherwise.
    if (req_.op == Op::List) {
      Map r;
      r.emplace("data", Value::query_data(req_.query ? req_.query : &no_query_, ""));
      r.emplace("id", Value::error("the ids of a query's documents are not known", true));
      r.emplace("__name__", Value::error("the names of a query's documents are not known", true));
      resource_ = Value::of_map(std::move(r));
    } else if (req_.before) {
      resource_ = resource_of(req_.database, req_.path, *req_.before);
    }
  }

  // Wildcards come last, so one that shares a name with request, resource or the database variable
  // hides it. This is also the starting scope of each function call.
  Env base_env(const Env& wildcards) const {
    Env env;
    env.push_back({"request", request_});
    env.push_back({"resource", resource_});
    env.push_back({rules_.database_var, Value::of_string(req_.database)});
    env.insert(env.end(), wildcards.begin(), wildcards.end());
    return env;
  }

  // --- which matches apply -------------------------------------------------

  void collect(std::vector<Applied>& out) {
    std::vector<std::string> segments = split_path(req_.path);
    const bool list = req_.op == Op::List;
    const bool group = list && req_.query && req_.query->collection_group;
    if (group) {
      collect_group(segments.back(), out);
      return;
    }
    // An empty segment, as from a doubled slash, leaves the result empty, so no match applies and
    // the request is denied.
    for (const auto& s : segments) {
      if (s.empty()) return;
    }
    // A list names a collection; its documents' ids are not known.
    std::vector<bool> known(segments.size(), true);
    // The placeholder segment stands for the unknown document id. Listing users gives segments
    // {"users", ""} with known {true, false}: a match on users/{uid} fits and binds uid to an
    // unknown error, while a fixed id in that place cannot fit.
    if (list) {
      segments.emplace_back();
      known.push_back(false);
    }
    Applied start;
    start.chain.push_back(&rules_.documents);
    walk(rules_.documents, segments, known, 0, start, out);
  }

  // A collection-group query: only matches that take any parent path.
  void collect_group(const std::string& collection, std::vector<Applied>& out) {
    // Looks only at matches directly below the documents root. For the collection posts, {path=**}
    // and {path=**}/posts/{id} qualify; users/{uid}/posts/{id} does not, since it says nothing
    // about posts under other parents.
    for (const auto& m : rules_.documents.matches) {
      const auto& p = m.pattern;
      const bool anything = p.size() == 1 && p[0].kind == Segment::Kind::Rest;
      const bool any_parent = p.size() == 3 && p[0].kind == Segment::Kind::Rest && p[1].kind == Segment::Kind::Fixed &&
                              p[1].text == collection && p[2].kind == Segment::Kind::Wildcard;
      if (!anything && !any_parent) continue;
      Applied a;
      a.chain = {&rules_.documents, &m};
      for (const auto& s : p) {
        // The variables are still bound, to unknown errors, so a rule that ignores them can pass
        // and one that uses them gets a clear reason.
        if (s.kind != Segment::Kind::Fixed)
          a.wildcards.push_back({s.text, Value::error("a collection group query's paths are not known", true)});
      }
      out.push_back(std::move(a));
    }
  }

  // Tries each child match on the segments from index at onwards and descends while segments are
  // left over. Chain and wildcards are copied for each candidate, so a failed match leaves nothing
  // behind for its siblings. More than one match can apply to the same path.
  void walk(const Match& parent, const std::vector<std::string>& segs, const std::vector<bool>& known,
            std::size_t at, const Applied& so_far, std::vector<Applied>& out) {
    for (const auto& m : parent.matches) {
      Applied next = so_far;
      next.chain.push_back(&m);
      std::size_t i = at;
      bool ok = true;
      for (std::size_t k = 0; k < m.pattern.size(); ++k) {
        const Segment& s = m.pattern[k];
        if (s.kind == Segment::Kind::Rest) {
          // Zero or more segments: all but those the segments after it need.
          const std::size_t after = m.pattern.size() - k - 1;
          if (segs.size() < i + after) {
            ok = false;
            break;
          }
          const auto from = static_cast<std::ptrdiff_t>(i);
          const auto to = static_cast<std::ptrdiff_t>(segs.size() - after);
          // One unknown segment makes the whole rest variable unknown, since a path with a made-up
          // id could satisfy a rule wrongly.
          bool all_known = std::all_of(known.begin() + from, known.begin() + to, [](bool b) { return b; });
          next.wildcards.push_back(
              {s.text, all_known ? Value::of_path(std::vector<std::string>(segs.begin() + from, segs.begin() + to))
                                 : Value::error("the ids of a query's documents are not known", true)});
          i = segs.size() - after;
          continue;
        }
        if (i >= segs.size()) {
          ok = false;
          break;
        }
        if (s.kind == Segment::Kind::Fixed) {
          // An unknown id never equals fixed text: a rule for one named document must not cover a
          // query that may return others.
          if (!known[i] || s.text != segs[i]) {
            ok = false;
            break;
          }
        } else {
          next.wildcards.push_back({s.text, known[i] ? Value::of_string(segs[i])
                                                     : Value::error("the ids of a query's documents are not known", true)});
        }
        ++i;
      }
      if (!ok) continue;
      // All segments are used up, so this match is a candidate and its children are not tried.
      // With segments left, the children continue from i.
      if (i == segs.size()) {
        // A match names documents only: an even number of segments.
        if (segs.size() % 2 == 0) out.push_back(next);
      } else {
        walk(m, segs, known, i, next, out);
      }
    }
  }

  // --- expressions ---------------------------------------------------------

  bool charge(std::size_t n) {
    steps_ += n;
    return steps_ <= kMaxSteps;
  }

  // Nesting of expressions and calls together, so the stack stays small on
  // every system whatever the file holds.
  struct Nest {
    // The destructor undoes the increment, so each early return in eval() and eval_node() leaves
    // the counter balanced, including the return for nesting too deep.
    explicit Nest(int& n) : n_(n) { ++n_; }
    ~Nest() { --n_; }
    int& n_;
  };

  // The gate for evaluating a subexpression: use it instead of eval_node() so that steps and
  // nesting are counted. The depth argument counts function calls only, while nesting_ counts
  // expressions and calls together.
  Value eval(const Expr& e, Env& env, int depth) {
    if (!charge(1)) return err(e, "the rules took too many steps");
    Nest nest(nesting_);
    if (nesting_ > kMaxNesting) return err(e, "the rules nest too deeply to evaluate");
    return eval_node(e, env, depth);
  }

  Value eval_node(const Expr& e, Env& env, int depth) {
    switch (e.kind) {
      case ExprKind::Null: return Value::null();
      case ExprKind::Bool: return Value::of(e.boolean);
      case ExprKind::Int: return Value::of_int(e.integer);
      case ExprKind::Float: return Value::of_float(e.number);
      case ExprKind::String: return Value::of_string(e.text);
      case ExprKind::Name:
        // Searched from the newest binding, so a let or parameter hides a wildcard of the same
        // name, and a later let hides an earlier one.
        for (auto it = env.rbegin(); it != env.rend(); ++it) {
          if (it->name == e.text) return it->value;
        }
        return err(e, "unknown name '" + e.text + "'");
      case ExprKind::Path: return path(e, env, depth);
      case ExprKind::List: {
        List items;
        for (const auto& k : e.kids) {
          Value v = eval(*k, env, depth);
          if (v.is_error()) return v;
          items.push_back(std::move(v));
        }
        return Value::of_list(std::move(items));
      }
      case ExprKind::Map: {
        Map m;
        // Keys are taken from the node's text and are not evaluated. A repeated key keeps its last
        // value, as {'a': 1, 'a': 2} gives a = 2, though both values are evaluated and either can
        // fail.
        for (std::size_t i = 0; i + 1 < e.kids.size(); i += 2) {
          Value v = eval(*e.kids[i + 1], env, depth);
          if (v.is_error()) return v;
          m.insert_or_assign(e.kids[i]->text, std::move(v));
        }
        return Value::of_map(std::move(m));
      }
      case ExprKind::Member: return member(e, eval(*e.kids[0], env, depth), e.text);
      case ExprKind::Index: {
        Value base = eval(*e.kids[0], env, depth);
        if (base.is_error()) return base;
        Value key = eval(*e.kids[1], env, depth);
        if (key.is_error()) return key;
        // A string index works like a member access, so data['owner'] follows the same query
        // filter rules as data.owner.
        if ((base.type == T::Map || base.type == T::QueryData) && key.type == T::String) return member(e, base, key.text);
        if ((base.type == T::List || base.type == T::Path) && key.type == T::Int) {
          // The sign is tested first, since a negative index cast to unsigned would become a huge
          // number. An index equal to the size is already out of range.
          if (key.integer < 0 || static_cast<uint64_t>(key.integer) >= base.list->size())
            return err(e, "the index " + std::to_string(key.integer) + " is out of range");
          return (*base.list)[static_cast<std::size_t>(key.integer)];
        }
        if (is_unknown(base)) return unknown_doc(e);
        return err(e, std::string("a ") + type_name(base.type) + " cannot be indexed by a " + type_name(key.type));
      }
      case ExprKind::Call: return call(e, env, depth);
      case ExprKind::Method: return method(e, env, depth);
      case ExprKind::Unary: {
        Value v = eval(*e.kids[0], env, depth);
        if (v.is_error()) return v;
        if (is_unknown(v)) return unknown_doc(e);
        if (e.text == "!") {
          if (v.type != T::Bool) return err(e, std::string("'!' needs a bool, not a ") + type_name(v.type));
          return Value::of(!v.boolean);
        }
        if (v.type == T::Int) {
          // The smallest int64 has no positive counterpart, so negating it would overflow.
          if (v.integer == std::numeric_limits<int64_t>::min()) return err(e, "integer overflow");
          return Value::of_int(-v.integer);
        }
        if (v.type == T::Float) return Value::of_float(-v.number);
        return err(e, std::string("'-' needs a number, not a ") + type_name(v.type));
      }
      case ExprKind::Binary: return binary(e, env, depth);
      case ExprKind::And:
      case ExprKind::Or: {
        const bool is_and = e.kind == ExprKind::And;
        Value left = eval(*e.kids[0], env, depth);
        // An operand that is not a bool becomes an error here and then follows the same path as
        // one that failed to evaluate.
        if (!left.is_error() && left.type != T::Bool) left = err(*e.kids[0], std::string(is_and ? "'&&'" : "'||'") + " needs bools");
        // The left side settles it: false && x, true || x.
        if (!left.is_error() && left.boolean != is_and) return left;
        Value right = eval(*e.kids[1], env, depth);
        if (!right.is_error() && right.type != T::Bool) right = err(*e.kids[1], std::string(is_and ? "'&&'" : "'||'") + " needs bools");
        // With a usable left side that did not settle the matter, the right side is the answer,
        // error or not: true && x is x, and false || x is x.
        if (!left.is_error()) return right;
        // An error on the left is forgiven when the right settles it.
        if (!right.is_error() && right.boolean != is_and) return right;
        return left;
      }
      case ExprKind::Conditional: {
        Value c = eval(*e.kids[0], env, depth);
        if (c.is_error()) return c;
        if (c.type != T::Bool) return err(e, "a condition before '?' must be a bool");
        // The branch not taken is not evaluated, so its errors, steps and document reads do not
        // count.
        return eval(*e.kids[c.boolean ? 1 : 2], env, depth);
      }
      case ExprKind::Is: {
        Value v = eval(*e.kids[0], env, depth);
        if (v.is_error()) return v;
        if (is_unknown(v)) return unknown_doc(e);
        const std::string& t = e.text;
        // The name number covers both int and float; the remaining names are compared with the
        // value's own type name.
        if (t == "number") return Value::of(v.is_number());
        if (t == "list") return Value::of(v.type == T::List);
        return Value::of(t == type_name(v.type));
      }
    }
    return err(e, "unsupported expression");
  }

  // Builds a path value from fixed and computed parts. A string adds exactly one segment even if
  // it holds a slash, an int adds its decimal digits, and a path value adds all of its segments,
  // so a path can extend another.
  Value path(const Expr& e, Env& env, int depth) {
    std::vector<std::string> parts;
    for (const auto& p : e.path) {
      if (!p.expr) {
        parts.push_back(p.text);
        continue;
      }
      Value v = eval(*p.expr, env, depth);
      if (v.is_error()) return v;
      if (v.type == T::String) parts.push_back(v.text);
      else if (v.type == T::Int) parts.push_back(std::to_string(v.integer));
      else if (v.type == T::Path) {
        for (const auto& s : *v.list) parts.push_back(s.text);
      } else {
        return err(*p.expr, std::string("a path segment must be a string, not a ") + type_name(v.type));
      }
    }
    return Value::of_path(std::move(parts));
  }

  // Also serves string indexing. A field missing from a map is an error, not null, so a rule that
  // needs a fallback uses get() with a default or tests with 'in' first.
  Value member(const Expr& e, const Value& base, const std::string& name) {
    if (base.is_error()) return base;
    if (base.type == T::Map) {
      auto it = base.map->find(name);
      if (it == base.map->end()) return err(e, "no field '" + name + "'");
      return it->second;
    }
    if (base.type == T::QueryData) {
      // Text holds the dotted prefix reached so far. With a filter on owner.uid, data.owner finds
      // no exact field but a deeper one and returns QueryData for "owner"; reading uid from that
      // gives "owner.uid" and the filter's value.
      const std::string full = base.text.empty() ? name : base.text + "." + name;
      bool deeper = false;
      for (const auto& [field, value] : base.query->equal) {
        if (field == full) return from_rest(value);
        // The dot is required after the prefix, so a filter on ownership does not count as lying
        // inside owner. An exact field returns at once, whatever order the filters come in.
        if (field.size() > full.size() && field.compare(0, full.size(), full) == 0 && field[full.size()] == '.')
          deeper = true;
      }
      if (deeper) return Value::query_data(base.query, full);
      return err(e, "the query does not fix '" + full + "' with an equality filter, so the rule cannot be proved for every document it could return", true);
    }
    if (base.type == T::Null) return err(e, "null has no field '" + name + "'");
    return err(e, std::string("a ") + type_name(base.type) + " has no field '" + name + "'");
  }

  // Both sides are evaluated, with no short cut, and the left side's error is reported first.
  // Unknown values are refused before any operator sees them, so neither == nor != can give an
  // answer about unseen data.
  Value binary(const Expr& e, Env& env, int depth) {
    Value a = eval(*e.kids[0], env, depth);
    if (a.is_error()) return a;
    Value b = eval(*e.kids[1], env, depth);
    if (b.is_error()) return b;
    if (is_unknown(a) || is_unknown(b)) return unknown_doc(e);
    const std::string& op = e.text;
    if (op == "==") return Value::of(equal(a, b));
    if (op == "!=") return Value::of(!equal(a, b));
    if (op == "<" || op == "<=" || op == ">" || op == ">=") {
      auto c = order(a, b);
      // order() gives no result for values it cannot compare, which makes the rule fail here
      // rather than read as false.
      if (!c) return err(e, std::string("a ") + type_name(a.type) + " and a " + type_name(b.type) + " do not compare");
      if (op == "<") return Value::of(*c < 0);
      if (op == "<=") return Value::of(*c <= 0);
      if (op == ">") return Value::of(*c > 0);
      return Value::of(*c >= 0);
    }
    if (op == "in") {
      if (b.type == T::List || b.type == T::Set) {
        // Membership may compare against the whole list, so its length is charged first.
        if (!charge(b.list->size())) return err(e, "the rules took too many steps");
        return Value::of(std::any_of(b.list->begin(), b.list->end(), [&](const Value& x) { return equal(a, x); }));
      }
      if (b.type == T::Map) {
        if (a.type != T::String) return err(e, "a map's keys are strings");
        return Value::of(b.map->count(a.text) > 0);
      }
      return err(e, std::string("'in' needs a list, set or map, not a ") + type_name(b.type));
    }
    return arithmetic(e, a, b);
  }

  // Joins strings and lists, keeps int with int as int, and turns a mix of int and float into
  // double: 7 / 2 gives 3, while 7 / 2.0 gives 3.5.
  Value arithmetic(const Expr& e, const Value& a, const Value& b) {
    const std::string& op = e.text;
    if (op == "+" && a.type == T::String && b.type == T::String) {
      if (!charge(a.text.size() + b.text.size())) return err(e, "the rules took too many steps");
      return Value::of_string(a.text + b.text);
    }
    if (op == "+" && a.type == T::List && b.type == T::List) {
      if (!charge(a.list->size() + b.list->size())) return err(e, "the rules took too many steps");
      List items = *a.list;
      items.insert(items.end(), b.list->begin(), b.list->end());
      return Value::of_list(std::move(items));
    }
    if (!a.is_number() || !b.is_number())
      return err(e, std::string("'") + op + "' needs numbers, not a " + type_name(a.type) + " and a " + type_name(b.type));
    if (a.type == T::Int && b.type == T::Int) {
      int64_t r = 0;
      const int64_t x = a.integer, y = b.integer;
      // The builtins return true on overflow, so an overflowing +, - or * falls through to the
      // error at the end of this block.
      if (op == "+" && !__builtin_add_overflow(x, y, &r)) return Value::of_int(r);
      if (op == "-" && !__builtin_sub_overflow(x, y, &r)) return Value::of_int(r);
      if (op == "*" && !__builtin_mul_overflow(x, y, &r)) return Value::of_int(r);
      if (op == "/" || op == "%") {
        if (y == 0) return err(e, "division by zero");
        // The one quotient that does not fit in int64. The remainder is refused too, because the
        // language leaves it undefined whenever the quotient overflows.
        if (x == std::numeric_limits<int64_t>::min() && y == -1) return err(e, "integer overflow");
        return Value::of_int(op == "/" ? x / y : x % y);
      }
      return err(e, "integer overflow");
    }
    const double x = a.type == T::Int ? static_cast<double>(a.integer) : a.number;
    const double y = b.type == T::Int ? static_cast<double>(b.integer) : b.number;
    if (op == "+") return Value::of_float(x + y);
    if (op == "-") return Value::of_float(x - y);
    if (op == "*") return Value::of_float(x * y);
    if (op == "/") return Value::of_float(x / y);
    return Value::of_float(std::fmod(x, y));
  }

  // --- functions -----------------------------------------------------------

  const Function* find_function(const std::string& name) const {
    if (chain_) {
      for (auto it = chain_->rbegin(); it != chain_->rend(); ++it) {
        for (const auto& f : (*it)->functions) {
          if (f.name == name) return &f;
        }
      }
    }
    for (const auto& f : rules_.functions) {
      if (f.name == name) return &f;
    }
    return nullptr;
  }

  // Evaluates the arguments first, then runs a function of the file or a built-in. Query data may
  // be passed into the file's functions, which can read its fixed fields, but built-ins refuse it.
  Value call(const Expr& e, Env& env, int depth) {
    std::vector<Value> args;
    for (const auto& k : e.kids) {
      Value v = eval(*k, env, depth);
      if (v.is_error()) return v;
      args.push_back(std::move(v));
    }
    if (const Function* f = find_function(e.text)) {
      if (depth + 1 > kMaxCallDepth) return err(e, "functions call each other more than " + std::to_string(kMaxCallDepth) + " deep");
      if (args.size() != f->params.size()) return err(e, "wrong number of arguments");
      // Starts from the match's own scope rather than the caller's, so the function sees request,
      // resource and wildcards but none of the caller's parameters or lets.
      Env inner = env_base_;
      for (std::size_t i = 0; i < args.size(); ++i) inner.push_back({f->params[i], std::move(args[i])});
      for (const auto& l : f->lets) {
        Value v = eval(*l.value, inner, depth + 1);
        // A let that fails is bound as an error, not returned, so the failure matters only where
        // the name is used. Each let sees the ones before it.
        inner.push_back({l.name, std::move(v)});
      }
      return eval(*f->result, inner, depth + 1);
    }
    const std::string& name = e.text;
    for (const auto& a : args) {
      if (is_unknown(a)) return unknown_doc(e);
    }
    if (args.size() != 1) return err(e, "'" + name + "' takes one argument");
    const Value& a = args[0];
    if (name == "get" || name == "exists" || name == "getAfter" || name == "existsAfter")
      return read(e, a, name == "getAfter" || name == "existsAfter", name == "exists" || name == "existsAfter");
    if (name == "int") {
      if (a.type == T::Int) return a;
      // The bound lies just under 2^63, about 9.223e18, so the cast stays in range. The fraction
      // is dropped toward zero: 2.9 gives 2 and -2.9 gives -2.
      if (a.type == T::Float && std::isfinite(a.number) && std::fabs(a.number) < 9.2e18)
        return Value::of_int(static_cast<int64_t>(a.number));
      if (a.type == T::String) {
        // stoll throws for text without a leading number or out of range, and both end in the
        // error below. Comparing used with the length refuses trailing text: "12abc" stops at 2 of
        // 5 characters.
        try {
          std::size_t used = 0;
          long long v = std::stoll(a.text, &used);
          if (used == a.text.size()) return Value::of_int(v);
        } catch (const std::exception&) {
        }
      }
      return err(e, "the value cannot be made an int");
    }
    if (name == "float") {
      if (a.is_number()) return Value::of_float(a.type == T::Int ? static_cast<double>(a.integer) : a.number);
      return err(e, "the value cannot be made a float");
    }
    if (name == "string") {
      switch (a.type) {
        case T::String: return a;
        case T::Int: return Value::of_string(std::to_string(a.integer));
        case T::Bool: return Value::of_string(a.boolean ? "true" : "false");
        case T::Null: return Value::of_string("null");
        default: return err(e, std::string("a ") + type_name(a.type) + " cannot be made a string");
      }
    }
    return err(e, "the function '" + name + "' is not supported");
  }

  // get(), exists(), getAfter(), existsAfter().
  Value read(const Expr& e, const Value& p, bool after, bool exists_only) {
    if (p.type != T::Path) return err(e, std::string("'") + e.text + "' needs a path, not a " + type_name(p.type));
    const auto& s = *p.list;
    if (s.size() < 5 || s[0].text != "databases" || s[2].text != "documents" || (s.size() - 3) % 2 != 0)
      return err(e, "the path does not name a document: /databases/{database}/documents/...");
    if (s[1].text != req_.database) return err(e, "the path names another database");
    std::string doc;
    for (std::size_t i = 3; i < s.size(); ++i) {
      // A computed segment may hold any string. An id such as "a/b" would turn into two segments
      // once joined and name a different document from the one the path's shape suggests.
      if (s[i].text.empty() || s[i].text.find('/') != std::string::npos) return err(e, "a path segment is empty or holds '/'");
      doc += (i > 3 ? "/" : "") + s[i].text;
    }
    if (!req_.reader) return err(e, "no documents can be read here");
    // The state before and the state after the write are separate entries, so reading one document
    // both ways counts as two reads.
    auto key = std::make_pair(doc, after);
    auto it = budget_->done.find(key);
    if (it == budget_->done.end()) {
      // Tested only for a document not yet in the cache, so repeated reads cost nothing against
      // the limit. Failed and missing reads are cached and counted as well.
      if (budget_->done.size() >= budget_->limit)
        return err(e, "the request reads more than " + std::to_string(budget_->limit) + " documents");
      it = budget_->done.emplace(key, req_.reader->read(doc, after)).first;
    }
    const auto& r = it->second;
    if (r.failed) return err(e, "the document could not be read");
    if (exists_only) return Value::of(r.fields.has_value());
    // As in production: reading a missing document is an error, not null.
    if (!r.fields) return err(e, "the document read does not exist");
    return resource_of(req_.database, doc, *r.fields);
  }

  // --- methods -------------------------------------------------------------

  static Value keys_of(const Map& m, T type = T::List) {
    List items;
    for (const auto& [k, v] : m) items.push_back(Value::of_string(k));
    return Value::of_list(std::move(items), type);
  }

  bool contains(const List& list, const Value& x) {
    // The result is ignored here, so the scan still completes; the excess stays in steps_ and
    // shows at the next charge that is checked.
    charge(list.size());
    return std::any_of(list.begin(), list.end(), [&](const Value& y) { return equal(x, y); });
  }

  // Keeps the first of equal items in their original order. Each item may be compared with all
  // those kept, so toSet charges the square of the length beforehand.
  static List unique(const List& list) {
    List out;
    for (const auto& x : list) {
      if (std::none_of(out.begin(), out.end(), [&](const Value& y) { return equal(x, y); })) out.push_back(x);
    }
    return out;
  }

  // Evaluates the receiver and then the arguments, so an argument's error is reported even if the
  // method does not exist. After that it picks by receiver type; size() is handled first because
  // several types share it.
  Value method(const Expr& e, Env& env, int depth) {
    Value self = eval(*e.kids[0], env, depth);
    if (self.is_error()) return self;
    std::vector<Value> args;
    for (std::size_t i = 1; i < e.kids.size(); ++i) {
      Value v = eval(*e.kids[i], env, depth);
      if (v.is_error()) return v;
      args.push_back(std::move(v));
    }
    if (is_unknown(self)) return unknown_doc(e);
    for (const auto& a : args) {
      if (is_unknown(a)) return unknown_doc(e);
    }
    const std::string& m = e.text;
    auto wrong = [&] {
      return err(e, std::string("a ") + type_name(self.type) + " has no method '" + m + "' taking " +
                        std::to_string(args.size()) + " arguments");
    };
    const bool listy = self.type == T::List || self.type == T::Set;
    if (m == "size" && args.empty()) {
      if (listy || self.type == T::Path) return Value::of_int(static_cast<int64_t>(self.list->size()));
      if (self.type == T::Map) return Value::of_int(static_cast<int64_t>(self.map->size()));
      if (self.type == T::String) return Value::of_int(static_cast<int64_t>(utf8_length(self.text)));
      if (self.type == T::Bytes) return Value::of_int(static_cast<int64_t>(self.text.size() * 3 / 4));
      return wrong();
    }
    if (self.type == T::Map) {
      const Map& map = *self.map;
      if (m == "keys" && args.empty()) return keys_of(map);
      if (m == "values" && args.empty()) {
        List items;
        for (const auto& [k, v] : map) items.push_back(v);
        return Value::of_list(std::move(items));
      }
      // The receiver is the new side and the argument the old one: added keys are in the receiver
      // only, removed keys in the argument only.
      if (m == "diff" && args.size() == 1 && args[0].type == T::Map) {
        Value d;
        d.type = T::MapDiff;
        d.map = self.map;
        d.other = args[0].map;
        return d;
      }
      if (m == "get" && args.size() == 2) {
        const Value* cur = &self;
        std::vector<std::string> keys;
        if (args[0].type == T::String) keys.push_back(args[0].text);
        else if (args[0].type == T::List) {
          for (const auto& k : *args[0].list) {
            if (k.type != T::String) return err(e, "get() takes a key or a list of keys");
            keys.push_back(k.text);
          }
        } else {
          return err(e, "get() takes a key or a list of keys");
        }
        // Follows the keys one level at a time and gives the default when a key is missing or a
        // value on the way is not a map. An empty key list returns the receiver itself. The
        // default was already evaluated, so its error is not avoided by a key that exists.
        for (const auto& k : keys) {
          if (cur->type != T::Map) return args[1];
          auto it = cur->map->find(k);
          if (it == cur->map->end()) return args[1];
          cur = &it->second;
        }
        return *cur;
      }
      return wrong();
    }
    if (self.type == T::MapDiff) {
      if (!args.empty()) return wrong();
      const Map& a = *self.map;
      const Map& b = *self.other;
      List out;
      const bool added = m == "addedKeys" || m == "affectedKeys";
      const bool removed = m == "removedKeys" || m == "affectedKeys";
      const bool changed = m == "changedKeys" || m == "affectedKeys";
      const bool unchanged = m == "unchangedKeys";
      if (!added && !removed && !changed && !unchanged) return wrong();
      // For {x: 1, y: 2}.diff({x: 1, y: 3, z: 4}), affectedKeys skips x as equal and takes y as
      // changed, then the loop below adds z as removed, which gives y and z.
      for (const auto& [k, v] : a) {
        auto it = b.find(k);
        if (it == b.end()) {
          if (added) out.push_back(Value::of_string(k));
        } else if (equal(v, it->second) ? unchanged : changed) {
          out.push_back(Value::of_string(k));
        }
      }
      if (removed) {
        for (const auto& [k, v] : b) {
          if (!a.count(k)) out.push_back(Value::of_string(k));
        }
      }
      return Value::of_list(std::move(out), T::Set);
    }
    if (listy) {
      const List& list = *self.list;
      if ((m == "hasAll" || m == "hasAny" || m == "hasOnly") && args.size() == 1) {
        if (args[0].type != T::List && args[0].type != T::Set) return err(e, m + "() takes a list or a set");
        const List& other = *args[0].list;
        // The worst case of comparing all pairs is charged before any comparison is made;
        // contains() then charges its scans on top.
        if (!charge(list.size() * other.size())) return err(e, "the rules took too many steps");
        // Against an empty argument hasAll is true and hasAny is false. hasOnly turns the test
        // round: the receiver's items must all occur in the argument, so an empty receiver passes.
        if (m == "hasAll")
          return Value::of(std::all_of(other.begin(), other.end(), [&](const Value& x) { return contains(list, x); }));
        if (m == "hasAny")
          return Value::of(std::any_of(other.begin(), other.end(), [&](const Value& x) { return contains(list, x); }));
        return Value::of(std::all_of(list.begin(), list.end(), [&](const Value& x) { return contains(other, x); }));
      }
      if (m == "toSet" && args.empty()) {
        if (!charge(list.size() * list.size())) return err(e, "the rules took too many steps");
        return Value::of_list(unique(list), T::Set);
      }
      if (m == "concat" && args.size() == 1 && self.type == T::List && args[0].type == T::List) {
        List items = list;
        items.insert(items.end(), args[0].list->begin(), args[0].list->end());
        return Value::of_list(std::move(items));
      }
      if (m == "removeAll" && args.size() == 1 && self.type == T::List && args[0].type == T::List) {
        if (!charge(list.size() * args[0].list->size())) return err(e, "the rules took too many steps");
        List items;
        for (const auto& x : list) {
          if (!contains(*args[0].list, x)) items.push_back(x);
        }
        return Value::of_list(std::move(items));
      }
      if (m == "join" && args.size() == 1 && self.type == T::List && args[0].type == T::String) {
        std::string out;
        for (std::size_t i = 0; i < list.size(); ++i) {
          if (list[i].type != T::String) return err(e, "join() needs a list of strings");
          out += (i ? args[0].text : "") + list[i].text;
        }
        return Value::of_string(std::move(out));
      }
      if ((m == "union" || m == "intersection" || m == "difference") && args.size() == 1 && self.type == T::Set &&
          args[0].type == T::Set) {
        const List& other = *args[0].list;
        if (!charge(list.size() * other.size())) return err(e, "the rules took too many steps");
        List out;
        // With {1, 2} and {2, 3}, union gives 1, 2, 3, intersection 2, and difference 1. The union
        // starts from the receiver and adds only what is missing, so the result stays free of
        // duplicates.
        if (m == "union") {
          out = list;
          for (const auto& x : other) {
            if (!contains(list, x)) out.push_back(x);
          }
        } else {
          for (const auto& x : list) {
            if (contains(other, x) == (m == "intersection")) out.push_back(x);
          }
        }
        return Value::of_list(std::move(out), T::Set);
      }
      return wrong();
    }
    if (self.type == T::String) {
      if (m == "lower" && args.empty()) return Value::of_string(ascii_case(self.text, false));
      if (m == "upper" && args.empty()) return Value::of_string(ascii_case(self.text, true));
      if (m == "trim" && args.empty()) {
        auto first = self.text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return Value::of_string("");
        auto last = self.text.find_last_not_of(" \t\r\n");
        return Value::of_string(self.text.substr(first, last - first + 1));
      }
      if (m == "matches" && args.size() == 1 && args[0].type == T::String) {
        std::string why;
        auto re = Regex::compile(args[0].text, why);
        if (!re) return err(e, "matches(): " + why);
        std::size_t used = 0;
        // The pattern must cover the whole string. The matcher gets the steps still left; the min
        // keeps the unsigned subtraction from wrapping when steps_ is already over the limit.
        auto hit = re->full_match(self.text, used, kMaxSteps - std::min(steps_, kMaxSteps));
        if (!hit || !charge(used)) return err(e, "the rules took too many steps");
        return Value::of(*hit);
      }
      return wrong();
    }
    if (self.type == T::Timestamp && args.empty()) {
      if (m == "toMillis") return Value::of_int(floor_div(self.integer, 1000));
      if (m == "seconds") return Value::of_int(floor_div(self.integer, 1000000));
      // The value counts microseconds, so this is the remainder within the second times 1000. At
      // -1 the second is -1 and the remainder 999999, giving 999999000 nanoseconds and not a
      // negative number.
      if (m == "nanos") return Value::of_int((self.integer - floor_div(self.integer, 1000000) * 1000000) * 1000);
    }
    return wrong();
  }

  // Rounds down where C++ division rounds toward zero: -1500 by 1000 gives -1 with a remainder,
  // and the differing signs take off 1 more for -2.
  static int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

  static std::size_t utf8_length(const std::string& s) {
    std::size_t n = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped, so the count is of code points: a
    // two-byte letter counts as 1.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  }

  // Only ASCII letters change case: other scripts are left as they are.
  static std::string ascii_case(std::string s, bool upper) {
    for (auto& c : s) {
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return s;
  }

  const Ruleset& rules_;
  const security::AccessRequest& req_;
  security::ReadBudget own_budget_;
  security::ReadBudget* budget_ = nullptr;
  // Gives a list request without query details something to point at, so member() can follow the
  // pointer without a null test.
  security::QueryConstraints no_query_;
  Value request_;
  Value resource_;
  // Set by run() for the condition being evaluated; while it is null, find_function() searches
  // only the top-level functions.
  const std::vector<const Match*>* chain_ = nullptr;
  Env env_base_;
  std::size_t steps_ = 0;
  int nesting_ = 0;
};

}  // namespace

// Uses a fresh Evaluation each time, so only a budget supplied in the request carries anything
// over between calls.
Decision evaluate(const Ruleset& rules, const security::Principal* who, const security::AccessRequest& request) {
  return Evaluation(rules, who, request).run();
}

}  // namespace lc::rules
