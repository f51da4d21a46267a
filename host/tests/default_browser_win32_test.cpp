// The Win32 shell's way to the default browser hands the system web
// addresses only: ShellExecuteW would run a program or open a file given
// anything else.
#include "platform/default_browser.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DefaultBrowser, RefusesWhatIsNotAWebAddressWithoutHandingItOver) {
  for (const std::string url : {"C:\\Windows\\System32\\calc.exe", "calc.exe", "file:///C:/Windows/win.ini",
                                "javascript:alert(1)", "ms-settings:", "\\\\server\\share\\x.exe", "httpx://a", "",
                                "http:/missing-slash"}) {
    const auto opened = mb::platform::open_in_default_browser(url);
    ASSERT_FALSE(opened.ok()) << url;
    EXPECT_EQ(opened.error(), "not a web address: " + url);
  }
}

}  // namespace
