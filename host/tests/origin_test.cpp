/*
 * Checks how a URL is cut down to its origin, the scheme, host and port that pages are compared
 * by.
 */
#include "core/origin.hpp"

#include <gtest/gtest.h>

TEST(Origin, SerialisesLikeTheWebEngine) {
  // Case is folded, a user part is dropped, and so is a port that is the scheme's default: 80 goes
  // for http and 443 for https, while 8443 stays. Addresses without a usable host or port give the
  // text "null".
  const std::pair<const char*, const char*> cases[] = {
      {"mossbright://app/", "mossbright://app"},
      {"mossbright://app/stats/?x=1#y", "mossbright://app"},
      {"MOSSBRIGHT://APP/rooms/", "mossbright://app"},
      {"mossbright://app.evil.example/", "mossbright://app.evil.example"},
      {"mossbright://evil@app/", "mossbright://app"},
      {"http://127.0.0.1:8080/page", "http://127.0.0.1:8080"},
      {"http://example.com:80/", "http://example.com"},
      {"https://example.com:443/a", "https://example.com"},
      {"https://example.com:8443", "https://example.com:8443"},
      {"http://[::1]:3000/", "http://[::1]:3000"},
      {"about:blank", "null"},
      {"data:text/html,<p>", "null"},
      {"", "null"},
      {"://x", "null"},
      {"1http://x/", "null"},
      {"http://host:12ab/", "null"},
      {"file:///tmp/page.html", "null"},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(mb::host::origin_of(url), origin) << url;
}
