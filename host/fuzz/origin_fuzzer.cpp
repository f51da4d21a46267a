// Any URL: its origin is "null" or "scheme://host[:port]", and serialising
// an origin again gives the same origin.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/origin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  const std::string origin = mb::host::origin_of(url);
  if (origin == "null") return 0;
  if (origin.find("://") == std::string::npos) std::abort();
  if (mb::host::origin_of(origin) != origin) std::abort();
  return 0;
}
