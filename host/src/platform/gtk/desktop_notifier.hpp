// Desktop notifications through the session bus's notification service
// (org.freedesktop.Notifications), with the application's name and icon.
// Clicking one of ours runs `on_activated` (the shell raises its window).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace mb::platform::gtk {

class DesktopNotifier {
 public:
  explicit DesktopNotifier(std::function<void()> on_activated);
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // Sends one notification; `done` runs on the main loop with the service's
  // answer. Must be called on the main loop.
  void show(const std::string& title, const std::string& body, std::function<void(host::Status)> done);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace mb::platform::gtk
