// A tiny HTTP server on 127.0.0.1 that plays the token endpoint: it records
// every request and answers each with one fixed status and body.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mb::signin::testing {

struct RecordedRequest {
  std::string request_line;
  std::string headers;  // header lines as received, lower-cased
  std::string body;
};

class TokenServer {
 public:
  TokenServer(int status, std::string body);
  ~TokenServer();
  TokenServer(const TokenServer&) = delete;
  TokenServer& operator=(const TokenServer&) = delete;

  std::string url() const;  // http://127.0.0.1:<port>/token
  std::vector<RecordedRequest> requests() const;

 private:
  void serve();
  void handle(int fd);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  int status_;
  std::string body_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

}  // namespace mb::signin::testing
