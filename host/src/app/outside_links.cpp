#include "app/outside_links.hpp"

// MB_HAVE_SIGNIN is set by the build when the sign-in library is part of it.
#ifdef MB_HAVE_SIGNIN
#include "signin/endpoint_policy.hpp"
#endif

namespace mb::app {

host::Status open_outside(std::string_view url, const BrowserOpener& open) {
#ifdef MB_HAVE_SIGNIN
  if (auto allowed = signin::check_endpoint(url); !allowed) {
    return host::Error{"not opened outside the app: " + std::string(url)};
  }
  return open(std::string(url));
#else
  (void)open;
  return host::Error{"not opened outside the app: " + std::string(url)};
#endif
}

}  // namespace mb::app
