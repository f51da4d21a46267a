// A tiny HTTP server on 127.0.0.1 that plays the token endpoint: it records
// every request and answers each with one fixed status and body, or
// misbehaves as a slow or broken server would.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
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
  enum class Manner {
    Answers,   // the status and body at once
    Silent,    // reads the request and never answers
    Trickles,  // the head at once, then the body a byte every 50 ms
  };
  TokenServer(int status, std::string body, Manner manner = Manner::Answers);
  ~TokenServer();
  TokenServer(const TokenServer&) = delete;
  TokenServer& operator=(const TokenServer&) = delete;

  std::string url() const;  // http://127.0.0.1:<port>/token
  std::vector<RecordedRequest> requests() const;

 private:
  void serve();
  void handle(boost::asio::ip::tcp::socket& socket);

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  int status_;
  std::string body_;
  Manner manner_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

}  // namespace mb::signin::testing
