/*
 * Tests how the application's config is built on a separate thread with a large stack.
 * build_on_large_stack runs the builder it is given and returns its result; an exception thrown
 * inside reaches the caller as an error with the same text. The last test builds the real config
 * with the user's folders redirected to a temporary place.
 */
#include "app/config.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/identity.hpp"
#include "support/platform.hpp"

namespace {

using namespace mb::app;
using mb::host::Error;
using mb::host::Result;

TEST(Config, IsBuiltOnAThreadWithAnEightMiBStack) {
  std::size_t stack = 0;
  auto result = build_on_large_stack([&]() -> Result<AppConfig> {
    // Measured inside the builder, because the calling thread has a stack size of its own.
    stack = mb::test::current_thread_stack_bytes();
    // Deep enough to overflow a small default stack, well within 8 MiB.
    volatile char big[6 << 20];
    // Writing to both ends of the volatile 6 MiB array (6 << 20 = 6291456 bytes) makes the stack
    // really reach that far.
    big[0] = 1;
    big[sizeof big - 1] = big[0];
    return Error{"stop here"};
  });
  EXPECT_GE(stack, kConfigStackBytes);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "stop here");
}

TEST(Config, ExceptionsInTheBuilderBecomeErrors) {
  auto result = build_on_large_stack([]() -> Result<AppConfig> { throw std::runtime_error("boom"); });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "boom");
}

TEST(Config, TheMainWindowTableAndFoldersAreCompiledIn) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("mb-config-" + std::to_string(mb::test::current_process_id()));
  // Comes before the build, so that the config takes up these folders and not the user's own.
  const auto folders = mb::test::redirect_user_folders(dir);
  const mb::assets::AssetTable table(mb::assets::embedded_assets());
  auto config = build_on_large_stack([&] { return build_config(table); });
  ASSERT_TRUE(config.ok()) << config.error();
  const AppConfig& c = config.value();
  EXPECT_EQ(c.window.label, "main");
  EXPECT_EQ(c.window.title, "Mossbright");
  EXPECT_EQ(c.window.width, 1200);
  EXPECT_EQ(c.window.height, 800);
  EXPECT_EQ(c.window.min_width, 920);
  EXPECT_EQ(c.window.min_height, 640);
  EXPECT_TRUE(c.window.centered);
  EXPECT_TRUE(c.window.decorations);
  EXPECT_FALSE(c.window.always_on_top);
  EXPECT_TRUE(c.web_view.javascript);
  EXPECT_FALSE(c.web_view.zoom_keys);
  EXPECT_FALSE(c.web_view.private_browsing);
  EXPECT_EQ(c.start_url, "mossbright://app/");
  EXPECT_EQ(c.folders.data, folders.data);
  EXPECT_EQ(c.folders.cache, folders.cache);
  EXPECT_TRUE(std::filesystem::is_directory(c.folders.data));
  mb::test::restore_user_folders();
  std::filesystem::remove_all(dir);
}

}  // namespace
