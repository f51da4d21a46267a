// Addresses the window was asked to show that are not the app's own pages
// (a link or script leaving the app) go to the default browser when the
// sign-in's address rules accept them (https, or plain http on loopback);
// anything else (file:, data:, other schemes, plain http elsewhere) is
// dropped.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace mb::app {

using BrowserOpener = std::function<host::Status(const std::string& url)>;

// Opens `url` with `open` when allowed; the error says why it was not.
host::Status open_outside(std::string_view url, const BrowserOpener& open);

}  // namespace mb::app
