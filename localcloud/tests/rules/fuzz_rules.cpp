// libFuzzer entry for the rules language: any bytes go through the lexer,
// the parser and the name check; a file that parses is then evaluated for
// a few requests, so the evaluator meets every shape the parser accepts.
// The assertion is that nothing crashes, leaks or runs away.
#include "rules/evaluator.hpp"
#include "rules/parser.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

class NoDocuments final : public lc::security::DocumentReader {
 public:
  Read read(const std::string&, bool) const override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = lc::rules::parse_rules(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed.rules) return 0;
  using lc::security::Op;
  nlohmann::json fields = {{"uid", {{"stringValue", "u1"}}}, {"n", {{"integerValue", "3"}}}};
  lc::security::Principal who{"u1", "u1@example.com", "U"};
  lc::security::QueryConstraints query;
  query.equal.push_back({"uid", {{"stringValue", "u1"}}});
  NoDocuments reader;
  for (Op op : {Op::Get, Op::List, Op::Create, Op::Update, Op::Delete}) {
    for (const char* path : {"users/u1", "users/u1/sessions/s1", "rooms/r1/messages"}) {
      lc::security::AccessRequest r{op, path, &fields, op == Op::Create || op == Op::Update ? &fields : nullptr};
      r.reader = &reader;
      r.query = &query;
      (void)lc::rules::evaluate(*parsed.rules, &who, r);
    }
  }
  return 0;
}
