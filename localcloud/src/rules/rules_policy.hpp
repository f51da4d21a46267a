// The access policy of a rules file: parsed once at start (a file this
// server cannot enforce whole is refused there), then every document
// operation is decided by the evaluator.
#pragma once

#include "rules/ast.hpp"
#include "security/access.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace lc::rules {

class RulesPolicy final : public security::AccessPolicy {
 public:
  // Null with `error` ("<origin>: line L, column C: why") when refused.
  static std::shared_ptr<RulesPolicy> from_text(std::string_view text, const std::string& origin, std::string& error);
  static std::shared_ptr<RulesPolicy> from_file(const std::string& path, std::string& error);
  // The product's rules, compiled in from firebase/firestore.rules.
  static std::shared_ptr<RulesPolicy> product(std::string& error);

  bool allows(const security::Principal* who, const security::AccessRequest& request) const override;

 private:
  explicit RulesPolicy(std::unique_ptr<Ruleset> rules) : rules_(std::move(rules)) {}
  std::unique_ptr<Ruleset> rules_;
};

// The text of firebase/firestore.rules as it was at build time.
std::string_view product_rules_text();

}  // namespace lc::rules
