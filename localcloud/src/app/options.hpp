// Command-line options of the localcloud executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lc::app {

struct Options {
  std::string host = "127.0.0.1";
  uint16_t port = 8080;
  std::optional<std::string> data_dir;  // unset with --memory
  bool memory = false;
  std::string project = "demo-mossbright";
  std::optional<std::string> static_dir;
  // Browser origins allowed to call the server besides its own pages.
  std::vector<std::string> allow_origins;
  // Test setups: pages of any loopback origin may call the server.
  bool allow_loopback_origins = false;
  // Answers Chromium's private-network preflights for allowed origins.
  bool allow_private_network = false;
  // Serves the control endpoints that wipe data (tests only).
  bool allow_reset = false;
  // Echoed by GET /__localcloud/instance so a parent can recognise its child.
  std::optional<std::string> instance_token;
  // Stop when standard input, a pipe from the parent, ends (app/stdin_watch.hpp).
  bool stop_on_stdin_eof = false;
  // Host names accepted when bound beyond loopback.
  std::vector<std::string> public_names;
  // TLS for every connection: a PEM certificate (chain) and its private key.
  std::optional<std::string> tls_cert;
  std::optional<std::string> tls_key;
  // Queries that need a composite index the index file does not declare
  // fail, as in Firestore; the file is the built-in one unless named.
  bool require_indexes = false;
  std::optional<std::string> indexes_file;
  // One-shot commands instead of serving: copy the data folder into a backup
  // file, or a backup file into a new data folder.
  std::optional<std::string> backup_file;
  std::optional<std::string> restore_file;
  bool help = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // non-empty: a usage error to print
};

ParsedOptions parse_options(const std::vector<std::string>& args);
// "scheme://host[:port]" in lower case, or empty when `text` is not exactly an origin.
std::string normalized_origin(std::string_view text);
std::string usage();

}  // namespace lc::app
