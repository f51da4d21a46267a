// Shared helpers for the Firestore tests: an in-memory database and
// builders for REST JSON.
#pragma once

#include "firestore/database.hpp"
#include "firestore/streams.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lc::test {

inline const std::string kDb = "projects/p/databases/(default)";

inline std::unique_ptr<firestore::Database> memory_database(
    std::shared_ptr<security::AccessPolicy> policy = nullptr) {
  auto store = firestore::Store::open("");
  EXPECT_TRUE(store.ok());
  return std::make_unique<firestore::Database>(std::move(*store), std::move(policy));
}

// The path is relative and has no leading slash: "users/u1" becomes kDb + "/documents/users/u1".
inline std::string name(const std::string& path) { return kDb + "/documents/" + path; }

// Both arguments are pasted into JSON text unescaped. fields_json must be a whole object of typed
// values, such as {"n":{"integerValue":"1"}}, and the path must hold no quotes or backslashes.
inline firestore::Write set_write(const std::string& path, const std::string& fields_json) {
  auto w = firestore::parse_write(
      nlohmann::json::parse(R"({"update":{"name":")" + name(path) + R"(","fields":)" + fields_json + "}}"));
  EXPECT_TRUE(w.ok());
  return *w;
}

// Here the path goes in as a JSON value, so it needs no escaping by the caller.
inline firestore::Write delete_write(const std::string& path) {
  auto w = firestore::parse_write(nlohmann::json{{"delete", name(path)}});
  EXPECT_TRUE(w.ok());
  return *w;
}

}  // namespace lc::test
