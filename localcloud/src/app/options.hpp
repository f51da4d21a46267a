// Command-line options of the localcloud executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lc::app {

struct Options {
  std::string host = "127.0.0.1";
  uint16_t port = 8080;
  std::optional<std::string> data_dir;  // unset with --memory
  bool memory = false;
  std::string project = "demo-mossbright";
  std::optional<std::string> static_dir;
  bool help = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // non-empty: a usage error to print
};

ParsedOptions parse_options(const std::vector<std::string>& args);
std::string usage();

}  // namespace lc::app
