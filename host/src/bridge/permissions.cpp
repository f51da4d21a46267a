/*
 * Decides whether a page may call a host command, from fixed tables of known and granted names.
 * check_access first asks whether the caller's window and origin have a grant, then whether the
 * command exists, then whether a matching grant lists it. The two error builders only make text
 * and decide nothing.
 */
#include "bridge/permissions.hpp"

#include <algorithm>
#include <array>

#include "bridge/commands.hpp"
#include "core/identity.hpp"
#include "core/window_config.hpp"

namespace mb::bridge {
namespace {

// The size is written out: with fewer names than that, the rest would be empty texts, and an empty
// command would count as known.
constexpr std::array<std::string_view, 10> kKnown{
    cmd::kGoogleLogin,          cmd::kSignInManualAddress,         cmd::kNotificationIsPermissionGranted,
    cmd::kNotificationRequestPermission, cmd::kNotificationNotify,
    cmd::kWindowSetAlwaysOnTop, cmd::kWindowIsAlwaysOnTop,
    cmd::kWindowSetCloseGuard,  cmd::kWindowCloseSaved,
    cmd::kOpenerOpenUrl,
};

// kOpenerOpenUrl is known but not listed here, so the main window gets Denied for it, not
// UnknownCommand.
constexpr std::array<std::string_view, 9> kMainWindowCommands{
    cmd::kGoogleLogin,          cmd::kSignInManualAddress,         cmd::kNotificationIsPermissionGranted,
    cmd::kNotificationRequestPermission, cmd::kNotificationNotify,
    cmd::kWindowSetAlwaysOnTop, cmd::kWindowIsAlwaysOnTop,
    cmd::kWindowSetCloseGuard,  cmd::kWindowCloseSaved,
};

// The grant holds only a view of the command list, which therefore has to live as long as the
// grant.
constexpr std::array<Grant, 1> kGrants{
    Grant{host::kMainWindow.label, host::kOrigin, kMainWindowCommands},
};

bool contains(std::span<const std::string_view> list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

std::span<const std::string_view> known_commands() { return kKnown; }
std::span<const Grant> default_grants() { return kGrants; }

Access check_access(std::span<const Grant> grants, const Caller& caller, std::string_view command) {
  const bool trusted_page = std::any_of(grants.begin(), grants.end(), [&](const Grant& g) {
    return g.window_label == caller.window_label && g.origin == caller.origin;
  });
  // A page with no grant at all learns nothing, not even which names exist.
  if (!trusted_page) return Access::Denied;
  if (!contains(known_commands(), command)) return Access::UnknownCommand;
  // Several grants for the same window and origin add up, since the search goes on past one that
  // lacks the command.
  for (const Grant& g : grants) {
    if (g.window_label == caller.window_label && g.origin == caller.origin && contains(g.commands, command)) {
      return Access::Allowed;
    }
  }
  return Access::Denied;
}

std::string command_not_found_error(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::string permission_error(std::string_view command, const Caller& caller) {
  return std::string(command) + " not allowed on window \"" + caller.window_label + "\" for origin " +
         caller.origin;
}

}  // namespace mb::bridge
