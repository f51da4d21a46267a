// On Windows the job object alone must end a child that does not take the
// end of its input as the request to stop, when its host is killed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "shared/path_text.hpp"
#include "support/platform.hpp"
#include "support/program.hpp"

namespace {

namespace fs = std::filesystem;

TEST(ChildProcessWin32, TheJobEndsAChildThatIgnoresItsInputWhenTheHostIsKilled) {
  const fs::path dir = fs::temp_directory_path() / ("mb-job-" + std::to_string(mb::test::current_process_id()));
  mb::test::set_env("MB_FAKE_CLOUD_FLAGS", "--stubborn");
  mb::test::Program host(MB_CLOUD_PARENT, {MB_FAKE_CLOUD, mb::utf8_from_path(dir / "cloud")});
  mb::test::unset_env("MB_FAKE_CLOUD_FLAGS");
  const auto said = host.next_line();
  ASSERT_TRUE(said && said->starts_with("child ")) << said.value_or("(nothing)");
  const mb::test::ProcessId child = std::stoll(said->substr(6));
  ASSERT_TRUE(mb::test::process_exists(child));
  ASSERT_TRUE(mb::test::kill_hard(host.id()));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (mb::test::process_exists(child) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(mb::test::process_exists(child)) << "the cloud outlived its host";
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
