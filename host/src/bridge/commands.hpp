// Names of the host commands a page can send. The page takes the same names
// from ui/shell/host/commands.ts; its test compares the two tables.
#pragma once

#include <string_view>

namespace mb::bridge::cmd {

inline constexpr std::string_view kGoogleLogin = "google_login";
// While google_login waits: the consent page's address to open by hand, from
// the moment it is known ({url, reason, browserOpened}: reason is the
// system's text when the browser could not be opened, else empty, and
// browserOpened says which), else null.
inline constexpr std::string_view kSignInManualAddress = "signin.manual_address";
inline constexpr std::string_view kNotificationIsPermissionGranted = "notification.is_permission_granted";
inline constexpr std::string_view kNotificationRequestPermission = "notification.request_permission";
inline constexpr std::string_view kNotificationNotify = "notification.notify";
inline constexpr std::string_view kWindowSetAlwaysOnTop = "window.set_always_on_top";
inline constexpr std::string_view kWindowIsAlwaysOnTop = "window.is_always_on_top";
// {label, value}: whether closing the window now would lose a running focus
// session; while true the host asks the student before it closes.
inline constexpr std::string_view kWindowSetCloseGuard = "window.set_close_guard";
// {label, request, ok, error?}: the page's answer to the host event
// "close.save" {request}: the session was saved (ok) or why not.
inline constexpr std::string_view kWindowCloseSaved = "window.close_saved";
// Exists for the host's own use (the sign-in opens the browser with it);
// no page is granted it.
inline constexpr std::string_view kOpenerOpenUrl = "opener.open_url";

}  // namespace mb::bridge::cmd
