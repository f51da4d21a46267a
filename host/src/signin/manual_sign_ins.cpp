/*
 * Tracks running sign-ins by a rising number: begin adds an empty entry, offer fills it, end
 * removes it.
 */
#include "manual_sign_ins.hpp"

#include <utility>

namespace mb::signin {

std::uint64_t ManualSignIns::begin() {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_++;
  running_.emplace(id, std::nullopt);
  return id;
}

void ManualSignIns::offer(std::uint64_t id, ManualSignIn manual) {
  std::lock_guard lock(mutex_);
  // An offer that arrives after end finds no entry and is dropped, so a finished sign-in does not
  // come back.
  if (const auto it = running_.find(id); it != running_.end()) it->second = std::move(manual);
}

void ManualSignIns::end(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  running_.erase(id);
}

std::optional<ManualSignIn> ManualSignIns::newest() const {
  std::lock_guard lock(mutex_);
  if (running_.empty()) return std::nullopt;
  return running_.rbegin()->second;
}

}  // namespace mb::signin
