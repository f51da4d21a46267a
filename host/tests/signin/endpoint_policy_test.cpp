#include "signin/endpoint_policy.hpp"

#include <gtest/gtest.h>

namespace mb::signin {
namespace {

TEST(EndpointPolicy, HttpsAnywhereHttpOnlyOnLoopback) {
  const struct {
    std::string url;
    bool accepted;
    bool loopback_http;
  } cases[] = {
      {"https://oauth2.googleapis.com/token", true, false},
      {"https://accounts.google.com/o/oauth2/v2/auth", true, false},
      {"https://127.0.0.1:9000/token", true, false},
      {"http://127.0.0.1:9000/token", true, true},
      {"http://127.8.9.10/token", true, true},
      {"http://localhost:9000/token", true, true},
      {"http://LOCALHOST/token", true, true},
      {"http://[::1]:9000/token", true, true},
      {"http://oauth2.googleapis.com/token", false, false},
      {"http://128.0.0.1/token", false, false},
      {"http://127.0.0.1.evil.example/token", false, false},
      {"http://localhost.evil.example/token", false, false},
      {"ftp://127.0.0.1/token", false, false},
      {"file:///etc/passwd", false, false},
      {"not a url", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto result = check_endpoint(c.url);
    EXPECT_EQ(result.ok(), c.accepted);
    if (result.ok()) {
      EXPECT_EQ(result.value().loopback_http, c.loopback_http);
    }
  }
}

}  // namespace
}  // namespace mb::signin
