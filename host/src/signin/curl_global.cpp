#include "curl_global.hpp"

#include <curl/curl.h>

#include <mutex>

namespace mb::signin {

void ensure_curl_initialised() {
  // curl_global_init is not thread-safe itself, and sign-ins run on workers.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace mb::signin
