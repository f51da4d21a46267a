#include "signin/manual_sign_ins.hpp"

#include <gtest/gtest.h>

namespace mb::signin {
namespace {

TEST(ManualSignIns, OffersOnlyTheNewestRunningSignInsAddress) {
  ManualSignIns sign_ins;
  EXPECT_FALSE(sign_ins.newest());

  const auto first = sign_ins.begin();
  EXPECT_FALSE(sign_ins.newest());  // its browser may still open
  sign_ins.offer(first, {"http://a/first", "no browser"});
  ASSERT_TRUE(sign_ins.newest());
  EXPECT_EQ(sign_ins.newest()->url, "http://a/first");
  EXPECT_EQ(sign_ins.newest()->reason, "no browser");

  // A newer attempt whose browser opened hides the older address.
  const auto second = sign_ins.begin();
  EXPECT_FALSE(sign_ins.newest());
  sign_ins.end(second);
  EXPECT_EQ(sign_ins.newest()->url, "http://a/first");

  sign_ins.end(first);
  EXPECT_FALSE(sign_ins.newest());
  sign_ins.offer(first, {"http://a/late", "ended"});  // an ended sign-in is not brought back
  EXPECT_FALSE(sign_ins.newest());
}

}  // namespace
}  // namespace mb::signin
