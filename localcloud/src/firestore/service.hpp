// The Firestore endpoints of the server: the Listen and Write WebChannel
// streams, the unary REST calls the client library makes (batchGet, commit,
// runQuery, runAggregationQuery), and, in test setups only, the emulator
// control plane that clears a database. Every call is authenticated through the TokenVerifier
// seam; each document operation is checked by the Database's AccessPolicy.
#pragma once

#include "firestore/database.hpp"
#include "http/server.hpp"
#include "security/access.hpp"
#include "webchannel/service.hpp"

#include <boost/asio/io_context.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lc::firestore {

class FirestoreService {
 public:
  // `verifier` null = unauthenticated mode: every caller is anonymous.
  FirestoreService(boost::asio::io_context& io, Database& db, std::shared_ptr<security::TokenVerifier> verifier,
                   webchannel::ChannelOptions channel_options = {});
  // `with_control`: also serve the control endpoint that clears a database.
  std::vector<http::Route> routes(bool with_control);
  webchannel::ChannelService& channels() { return channels_; }
  void stop() { channels_.stop(); }

 private:
  // A unary REST call, once the dispatcher checked its method, caller and body.
  struct RestCall {
    std::string name;  // the resource before ':', e.g. "projects/p/databases/d/documents"
    std::optional<security::Principal> principal;  // nullopt: anonymous
    nlohmann::json body;                           // an object
    const security::Principal* who() const { return principal ? &*principal : nullptr; }
  };
  // What a query of runQuery or runAggregationQuery returned, and when.
  struct QueryAnswer {
    std::string database;
    std::vector<Document> rows;
    std::string read_time;
  };

  security::AuthResult authenticate(std::string_view authorization) const;
  // Routes /v1/projects/...:<method> to the handler of that call.
  std::optional<http::Reply> rest(const http::Request& request);
  http::Reply batch_get(const RestCall& call);
  http::Reply commit(const RestCall& call);
  http::Reply run_query(const RestCall& call);
  http::Reply run_aggregation_query(const RestCall& call);
  // One answer of batchGet: {"found": document} or {"missing": name}.
  Result<nlohmann::json> found_or_missing(const std::string& database, const std::string& name,
                                          const security::Principal* who);
  Result<QueryAnswer> query_documents(const RestCall& call, const nlohmann::json& structured);
  std::optional<http::Reply> control(const http::Request& request);
  // Test mode: GET /emulator/v1/projects/P/databases/D/listens answers {"targets": N},
  // the listen targets all clients hold open, so tests can see screens let go of theirs.
  std::optional<http::Reply> listen_count(const http::Request& request);
  std::string caller_of(const webchannel::SessionInfo& info, const http::Request& request) const;
  std::unique_ptr<webchannel::Stream> open_stream(const webchannel::SessionInfo& info, webchannel::Outbox out);

  Database& db_;
  std::shared_ptr<security::TokenVerifier> verifier_;
  webchannel::ChannelService channels_;
};

}  // namespace lc::firestore
