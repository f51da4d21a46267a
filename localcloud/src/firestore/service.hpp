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
  security::AuthResult authenticate(std::string_view authorization) const;
  std::optional<http::Reply> rest(const http::Request& request);
  std::optional<http::Reply> control(const http::Request& request);
  std::string caller_of(const webchannel::SessionInfo& info, const http::Request& request) const;
  std::unique_ptr<webchannel::Stream> open_stream(const webchannel::SessionInfo& info, webchannel::Outbox out);

  Database& db_;
  std::shared_ptr<security::TokenVerifier> verifier_;
  webchannel::ChannelService channels_;
};

}  // namespace lc::firestore
