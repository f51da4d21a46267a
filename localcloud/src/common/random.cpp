/*
 * Turns a generator failure into an exception; tokens are built from the same bytes, so they fail
 * the same way.
 */
#include "common/random.hpp"

#include "common/base64.hpp"
#include "shared/digest.hpp"

#include <stdexcept>
#include <utility>

namespace lc {

std::string random_bytes(std::size_t count) {
  auto out = mb::crypto::random_bytes(count);
  if (!out) throw std::runtime_error("the random generator failed");
  return std::move(*out);
}

std::string random_token(std::size_t count) { return base64url_encode(random_bytes(count)); }

}  // namespace lc
