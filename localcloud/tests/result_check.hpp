// GoogleTest check of the server's Result that prints the error it holds:
// EXPECT_TRUE(lc::test::succeeded(files::create_new(...))).
#pragma once

#include "common/result.hpp"

#include <gtest/gtest.h>

#include <string>

namespace lc::test {

template <class T>
::testing::AssertionResult succeeded(const Result<T, std::string>& result) {
  if (result) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "failed: " << result.error();
}

}  // namespace lc::test
