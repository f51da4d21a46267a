// Small helpers shared by the sign-in handlers.
#pragma once

#include "http/message.hpp"

#include <string>
#include <string_view>

namespace lc::auth {

// Largest request body any sign-in endpoint reads.
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;

// The path with %XX escapes decoded ("accounts%3Alookup" → "accounts:lookup").
std::string decodedPath(const http::Request& request);

// Adds the CORS headers that let a page of another origin read the answer
// (the Origin is echoed; no cookies are involved), unless already present.
void addCors(const http::Request& request, http::Response& response);

// The answer to a CORS preflight for a sign-in endpoint.
http::Response preflight(const http::Request& request);

}  // namespace lc::auth
