/*
 * Builds an access policy from rules text and decides requests with it. Both loaders end in
 * from_text, which makes a policy only once parsing has given a rule set, so allows can
 * dereference rules_ without a check. A refusal gives null and an error that starts with the
 * origin or path.
 */
#include "rules/rules_policy.hpp"

#include "rules/evaluator.hpp"
#include "rules/lexer.hpp"
#include "rules/parser.hpp"

#include "shared/path_text.hpp"

#include <fstream>
#include <sstream>

namespace lc::rules {

std::shared_ptr<RulesPolicy> RulesPolicy::from_text(std::string_view text, const std::string& origin,
                                                    std::string& error) {
  auto parsed = parse_rules(text);
  if (!parsed.rules) {
    error = origin + ": " + parsed.error;
    return nullptr;
  }
  return std::shared_ptr<RulesPolicy>(new RulesPolicy(std::move(parsed.rules)));
}

std::shared_ptr<RulesPolicy> RulesPolicy::from_file(const std::string& path, std::string& error) {
  // The name is UTF-8 text on every system (not the Windows code page).
  std::ifstream in(mb::path_from_utf8(path), std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return nullptr;
  }
  std::string text;
  char chunk[8192];
  // The last short chunk fails the read but still has to be kept: for 10000 bytes the second pass
  // appends 1808, and the third gets none and ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxSourceBytes) {
      error = path + ": the rules file is larger than " + std::to_string(kMaxSourceBytes / 1024) + " KiB";
      return nullptr;
    }
  }
  return from_text(text, path, error);
}

std::shared_ptr<RulesPolicy> RulesPolicy::product(std::string& error) {
  return from_text(product_rules_text(), "firebase/firestore.rules (built in)", error);
}

bool RulesPolicy::allows(const security::Principal* who, const security::AccessRequest& request) const {
  return evaluate(*rules_, who, request).allowed;
}

}  // namespace lc::rules
