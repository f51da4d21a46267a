// The Firebase Auth endpoints the JS SDK calls after connectAuthEmulator:
//   POST /identitytoolkit.googleapis.com/v1/accounts:signInWithIdp
//   POST /identitytoolkit.googleapis.com/v1/accounts:lookup
//   POST /identitytoolkit.googleapis.com/v1/accounts:delete
//   POST /securetoken.googleapis.com/v1/token        (refresh)
// Every answer, errors included, is JSON in the service's error shape.
#pragma once

#include "auth/context.hpp"
#include "http/message.hpp"

#include <memory>
#include <optional>

namespace lc::auth {

class IdentityHandler {
 public:
  explicit IdentityHandler(std::shared_ptr<AuthContext> context) : ctx_(std::move(context)) {}
  // nullopt when the path is not one of ours.
  std::optional<http::Response> handle(const http::Request& request) const;

 private:
  http::Response signInWithIdp(const http::Request& request) const;
  http::Response lookup(const http::Request& request) const;
  http::Response deleteAccount(const http::Request& request) const;
  http::Response refresh(const http::Request& request) const;
  std::shared_ptr<AuthContext> ctx_;
};

}  // namespace lc::auth
