#include "common/random.hpp"

#include "common/base64.hpp"

#include <openssl/rand.h>

#include <stdexcept>

namespace lc {

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
    throw std::runtime_error("the random generator failed");
  return out;
}

std::string random_token(std::size_t count) { return base64url_encode(random_bytes(count)); }

}  // namespace lc
