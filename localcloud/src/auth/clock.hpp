// Time as whole seconds since the Unix epoch, injectable so tests can move it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace lc::auth {

using Clock = std::function<std::int64_t()>;

inline std::int64_t systemSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

inline Clock systemClock() { return systemSeconds; }

}  // namespace lc::auth
