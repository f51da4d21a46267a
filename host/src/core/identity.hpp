// The application's identity: compiled in, never changed at run time.
#pragma once

#include <string_view>

namespace mb::host {

inline constexpr std::string_view kProductName = "Mossbright";
// Keys the single-instance lock and the web view's per-user data folder.
inline constexpr std::string_view kIdentifier = "com.mossbright.app";
inline constexpr std::string_view kVersion = "0.1.0";

// Pages are served on this scheme from one fixed host, so the origin (and with
// it local storage and the signed-in session) is the same on every launch.
inline constexpr std::string_view kScheme = "mossbright";
inline constexpr std::string_view kSchemeHost = "app";
inline constexpr std::string_view kOrigin = "mossbright://app";
inline constexpr std::string_view kStartUrl = "mossbright://app/";

}  // namespace mb::host
