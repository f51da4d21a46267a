// The running sign-ins and their consent page's address, so the window can
// offer it to open by hand from the start (and says so when the browser did
// not open). Sign-ins run on the blocking pool while the page asks from the
// main loop, so every member is thread-safe.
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
  // The sign-in's address is known (reason empty), or its browser did not
  // open (with the reason): keep it until the sign-in ends.
  void offer(std::uint64_t id, ManualSignIn manual);
  void end(std::uint64_t id);

  // The address of the newest running sign-in; nothing when none runs or
  // its address is not known yet (an older attempt's address would only
  // lead to a sign-in nobody waits for).
  std::optional<ManualSignIn> newest() const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, std::optional<ManualSignIn>> running_;
};

}  // namespace mb::signin
