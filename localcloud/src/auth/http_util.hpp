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

// CORS headers and preflights are the HTTP server's job: it adds them to
// every answer, so handlers here must not.

}  // namespace lc::auth
