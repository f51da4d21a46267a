/*
 * Raises and reads RLIMIT_NOFILE; connection_budget reads it afresh, so it counts a raise only
 * when called after raise_descriptor_limit.
 */
#include "http/descriptor_limit.hpp"

#include <sys/resource.h>

#include <algorithm>

namespace lc::http {

namespace {
constexpr rlim_t kCeiling = 65536;
}

size_t raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  const rlim_t target = limit.rlim_max == RLIM_INFINITY ? kCeiling : std::min(limit.rlim_max, kCeiling);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < target) {
    rlimit raised = limit;
    raised.rlim_cur = target;
    // A refused raise leaves the old soft limit to be returned.
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? kCeiling : static_cast<size_t>(limit.rlim_cur);
}

size_t connection_budget(size_t wanted, size_t reserve) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::min<size_t>(wanted, 256);
  const size_t soft = limit.rlim_cur == RLIM_INFINITY ? kCeiling : static_cast<size_t>(limit.rlim_cur);
  // With a limit of 40 and a reserve of 64 the subtraction below would wrap around, so half the
  // limit, 20, is used.
  if (soft <= reserve * 2) return std::max<size_t>(1, soft / 2);
  return std::min(wanted, soft - reserve);
}

}  // namespace lc::http
