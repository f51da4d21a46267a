// libcurl's process-wide set-up, done once before any handle is made.
#pragma once

namespace mb::signin {

// Safe to call from any thread, any number of times.
void ensure_curl_initialised();

}  // namespace mb::signin
