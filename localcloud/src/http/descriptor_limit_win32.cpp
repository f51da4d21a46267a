#include "http/descriptor_limit.hpp"

#include <algorithm>

namespace lc::http {

namespace {
// Windows has no per-process descriptor limit to raise: sockets are kernel
// handles bounded only by memory. This ceiling keeps the connection budget
// of both platforms of the same order.
constexpr size_t kCeiling = 65536;
}  // namespace

size_t raise_descriptor_limit() { return kCeiling; }

size_t connection_budget(size_t wanted, size_t reserve) { return std::min(wanted, kCeiling - std::min(reserve, kCeiling / 2)); }

}  // namespace lc::http
