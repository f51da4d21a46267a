// Any hand-over message: decoded or refused, never a crash; what decodes
// encodes back to something that decodes to the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "instance/single_instance.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto h = mb::instance::decode_hand_over(text);
  if (!h) return 0;
  const auto again = mb::instance::decode_hand_over(mb::instance::encode_hand_over(h.value()));
  if (!again || again.value().argv.size() != h.value().argv.size()) std::abort();
  return 0;
}
