// The test's stand-in for the user's browser. It is handed to google_login
// as the URL opener: it reads the authorization URL, and then runs a script
// on its own thread that connects to the redirect URI the way a browser
// would, keeping every answer it got.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "signin/google_login.hpp"

namespace mb::signin::testing {

// The authorization URL taken apart.
struct AuthorizationUrl {
  std::string endpoint;                                    // before "?"
  std::vector<std::pair<std::string, std::string>> params;  // in order, raw (still encoded)
  std::map<std::string, std::string> decoded;               // name -> percent-decoded value
  std::uint16_t redirect_port = 0;
};
AuthorizationUrl parse_authorization_url(const std::string& url);

// Sends `request` to 127.0.0.1:port and returns everything that comes back
// until the server closes. Empty when the connection is refused.
std::string exchange(std::uint16_t port, const std::string& request);

// Connects and sends nothing; returns the answer.
std::string exchange_silently(std::uint16_t port);

// Sends `size` bytes of junk (from another thread, so the answer can be
// read while it is still sending) and returns the answer.
std::string exchange_flood(std::uint16_t port, std::size_t size);

// Sends `request` in two writes, the second `pause` after the first, as a
// browser whose request crosses two TCP segments; returns the answer.
std::string exchange_in_two_writes(std::uint16_t port, const std::string& request, std::size_t split,
                                   std::chrono::milliseconds pause);

// A connection opened and then left silent until it goes away.
class IdleConnection {
 public:
  explicit IdleConnection(std::uint16_t port);
  bool connected() const { return connected_; }

 private:
  std::unique_ptr<boost::asio::io_context> io_;
  std::unique_ptr<boost::asio::ip::tcp::socket> socket_;
  bool connected_ = false;
};

// True when something still accepts connections on 127.0.0.1:port.
bool port_accepts(std::uint16_t port);

// "GET <target> HTTP/1.1" with the usual browser headers.
std::string browser_get(const std::string& target, std::uint16_t port);

class TestBrowser {
 public:
  using Script = std::function<void(TestBrowser& browser, const AuthorizationUrl& url)>;
  explicit TestBrowser(Script script, bool opens = true);
  ~TestBrowser();
  TestBrowser(const TestBrowser&) = delete;
  TestBrowser& operator=(const TestBrowser&) = delete;

  UrlOpener opener();

  // Called by scripts to keep what the listener answered.
  void keep(std::string answer);

  // Waits for the script to finish, then reports.
  void finish();
  std::vector<std::string> answers();
  std::vector<std::string> opened_urls();

 private:
  Script script_;
  bool opens_;
  std::mutex mutex_;
  std::vector<std::string> answers_;
  std::vector<std::string> urls_;
  std::vector<std::thread> threads_;
};

}  // namespace mb::signin::testing
