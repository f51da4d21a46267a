// A host in miniature for the test that kills the host: it starts the local
// cloud given as its argument, writes "child <process id>" to stderr once
// the cloud is ready, and runs until it is ended.
//   mb_cloud_parent <local cloud executable> <data folder>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "cloud/local_cloud.hpp"
#include "shared/command_line.hpp"
#include "shared/path_text.hpp"

int main(int argc, char** argv) {
  const auto args = mb::command_line_arguments(argc, argv);
  if (args.size() < 3) return 2;
  auto cloud = mb::cloud::LocalCloud::start({.executable = mb::path_from_utf8(args[1]),
                                             .data_dir = mb::path_from_utf8(args[2]),
                                             .allowed_origins = {},
                                             .log = [](std::string_view) {}});
  if (!cloud) {
    std::fprintf(stderr, "error: %s\n", cloud.error().c_str());
    return 1;
  }
  std::fprintf(stderr, "child %lld\n", static_cast<long long>(cloud.value().process_id()));
  std::fflush(stderr);
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
