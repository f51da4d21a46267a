/*
 * Checks which addresses are handed to the system browser, using a callback that stands in for it
 * and records what it gets.
 */
#include "app/outside_links.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(OutsideLinks, OnlyAddressesTheSignInRulesAcceptReachTheBrowser) {
  struct Case {
    std::string url;
    bool opened;
  };
  // Plain http passes only for this machine, by number or by name; other hosts need https.
  const std::vector<Case> cases = {
      {"https://example.org/help", true},
      {"HTTPS://Example.org/", true},
      {"http://127.0.0.1:5317/o/oauth2/auth?x=1", true},
      {"http://localhost:8080/", true},
      {"http://example.org/page", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<b>hi</b>", false},
      {"javascript:alert(1)", false},
      {"about:blank", false},
      {"ftp://example.org/file", false},
      {"mailto:someone@example.org", false},
      {"", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> opened;
    const auto status = mb::app::open_outside(c.url, [&](const std::string& url) {
      opened.push_back(url);
      return mb::host::ok_status();
    });
    // A refused address must give an error and also never reach the callback. An accepted one
    // arrives once and unchanged, capitals included.
    EXPECT_EQ(status.ok(), c.opened) << c.url;
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
  }
}

TEST(OutsideLinks, ABrowserThatFailsIsReported) {
  // The address is acceptable, so the error can only come from the callback and must be passed on
  // as it is.
  const auto status = mb::app::open_outside(
      "https://example.org/", [](const std::string&) -> mb::host::Status { return mb::host::Error{"no browser"}; });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "no browser");
}

}  // namespace
