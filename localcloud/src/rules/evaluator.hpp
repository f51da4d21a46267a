// Decides one request against a parsed rules file: finds the matches whose
// path names the document, and allows the request when one of their allow
// statements for its operation evaluates to true. An error (a missing
// field, a wrong type, a read past the budget) makes that condition deny,
// unless && or || settle the result without it.
//
// A list query is allowed only when the condition holds for every document
// the query could return: `resource.data.f` is known only where the query
// fixes f with an equality filter, and anything that depends on the
// unknown documents denies.
#pragma once

#include "rules/ast.hpp"
#include "security/access.hpp"

#include <string>

namespace lc::rules {

// Bounds of one evaluation.
inline constexpr int kMaxCallDepth = 20;
inline constexpr int kMaxNesting = 256;  // expressions inside each other, across calls
inline constexpr std::size_t kMaxSteps = 200000;  // expression nodes, list and regex work

struct Decision {
  bool allowed = false;
  // Why not, for the log and for tests: the last error seen, or that no
  // allow statement applies.
  std::string reason;
};

Decision evaluate(const Ruleset& rules, const security::Principal* who, const security::AccessRequest& request);

}  // namespace lc::rules
