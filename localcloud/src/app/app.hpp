// Builds the whole server from options plus optional services: storage,
// Firestore endpoints, extra routes (sign-in, OAuth), static files.
// This is the one place where services are wired together.
#pragma once

#include "app/options.hpp"
#include "common/result.hpp"
#include "firestore/database.hpp"
#include "firestore/service.hpp"
#include "http/server.hpp"
#include "security/access.hpp"

#include <boost/asio/io_context.hpp>

#include <memory>
#include <string>
#include <vector>

namespace lc::app {

struct Services {
  std::shared_ptr<security::TokenVerifier> verifier;  // null: every caller is anonymous
  std::shared_ptr<security::AccessPolicy> policy;     // null: AllowAll
  std::vector<http::Handler> routes;                  // asked before the Firestore routes
};

// GET /__localcloud/instance: {"token": ...} when the server was given an
// instance token, 404 otherwise; nullopt for other paths.
std::optional<http::Response> instance_answer(const http::Request& request, const std::optional<std::string>& token);

// Holds the database's queries to the composite indexes of `file` (or of the
// built-in firebase/firestore.indexes.json); fails with what is wrong.
Result<Done> require_indexes(firestore::Database& database, const std::optional<std::string>& file);

// Opens the document store the options name (in memory without a data
// folder), creating the folder and the file when they are new.
firestore::Result<std::unique_ptr<firestore::Store>> open_store(const Options& options);

class App {
 public:
  // Opens storage and starts listening.
  static Result<std::unique_ptr<App>> start(boost::asio::io_context& io, const Options& options, Services services);
  // The same with a store opened beforehand (by open_store).
  static Result<std::unique_ptr<App>> start(boost::asio::io_context& io, const Options& options, Services services,
                                            std::unique_ptr<firestore::Store> store);
  ~App();
  uint16_t port() const { return server_->port(); }
  std::string url() const;
  void stop();
  firestore::Database& database() { return *database_; }

 private:
  App() = default;
  Options options_;
  std::unique_ptr<firestore::Database> database_;
  std::unique_ptr<firestore::FirestoreService> firestore_;
  std::unique_ptr<http::Server> server_;
};

}  // namespace lc::app
