// Names of the host commands a page can send.
#pragma once

#include <string_view>

namespace mb::bridge::cmd {

inline constexpr std::string_view kGoogleLogin = "google_login";
// While google_login waits: the address to open by hand when the browser
// did not open ({url, reason}), else null.
inline constexpr std::string_view kSignInManualAddress = "signin.manual_address";
inline constexpr std::string_view kNotificationIsPermissionGranted = "notification.is_permission_granted";
inline constexpr std::string_view kNotificationRequestPermission = "notification.request_permission";
inline constexpr std::string_view kNotificationNotify = "notification.notify";
inline constexpr std::string_view kWindowSetAlwaysOnTop = "window.set_always_on_top";
inline constexpr std::string_view kWindowIsAlwaysOnTop = "window.is_always_on_top";
// Exists for the host's own use (the sign-in opens the browser with it);
// no page is granted it.
inline constexpr std::string_view kOpenerOpenUrl = "opener.open_url";

}  // namespace mb::bridge::cmd
