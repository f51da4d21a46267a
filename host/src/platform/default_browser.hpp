// Opening a web address in the user's default browser, for a shell that
// has no toolkit of its own to ask (the Win32 shell: ShellExecuteW). The
// GTK shell asks GIO instead, which knows the desktop's choice.
#pragma once

#include <string_view>

#include "core/result.hpp"

namespace mb::platform {

// Opens `url` when it is an http or https address; anything else (a file
// path, another scheme) is refused without being handed to the system,
// which would run or open it. Callable from any thread.
host::Status open_in_default_browser(std::string_view url);

}  // namespace mb::platform
