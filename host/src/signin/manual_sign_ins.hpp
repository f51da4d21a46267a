// The running sign-ins whose browser did not open, so the window can offer
// the address to open by hand. Sign-ins run on the blocking pool while the
// page asks from the main loop, so every member is thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "google_login.hpp"

namespace mb::signin {

class ManualSignIns {
 public:
  // Registers a sign-in that starts now; returns its number.
  std::uint64_t begin();
  // The sign-in could not open the browser: keep its address until it ends.
  void offer(std::uint64_t id, ManualSignIn manual);
  void end(std::uint64_t id);

  // The address of the newest running sign-in when its browser did not
  // open; nothing when none runs or the newest one opened its browser (an
  // older attempt's address would only lead to a sign-in nobody waits for).
  std::optional<ManualSignIn> newest() const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, std::optional<ManualSignIn>> running_;
};

}  // namespace mb::signin
