#include "support/test_browser.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "shared/percent.hpp"

namespace mb::signin::testing {
namespace {

int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Reads until the peer closes (or 10 s pass, so a broken listener fails the
// test instead of hanging it).
std::string read_all(int fd) {
  std::string answer;
  char chunk[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    answer.append(chunk, static_cast<std::size_t>(n));
  }
  return answer;
}

}  // namespace

AuthorizationUrl parse_authorization_url(const std::string& url) {
  AuthorizationUrl parsed;
  const auto q = url.find('?');
  parsed.endpoint = url.substr(0, q);
  if (q == std::string::npos) return parsed;
  std::size_t start = q + 1;
  for (;;) {
    const auto amp = url.find('&', start);
    const std::string piece = url.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    const auto eq = piece.find('=');
    std::string name = piece.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : piece.substr(eq + 1);
    parsed.decoded.emplace(name, url::percent_decode_lenient(value));
    parsed.params.emplace_back(std::move(name), std::move(value));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  const std::string& redirect = parsed.decoded["redirect_uri"];
  if (const auto colon = redirect.rfind(':'); colon != std::string::npos) {
    try {
      parsed.redirect_port = static_cast<std::uint16_t>(std::stoul(redirect.substr(colon + 1)));
    } catch (...) {
      parsed.redirect_port = 0;
    }
  }
  return parsed;
}

std::string exchange(std::uint16_t port, const std::string& request) {
  const int fd = connect_to(port);
  if (fd < 0) return {};
  send_all(fd, request);
  std::string answer = read_all(fd);
  ::close(fd);
  return answer;
}

std::string exchange_silently(std::uint16_t port) { return exchange(port, ""); }

std::string exchange_flood(std::uint16_t port, std::size_t size) {
  const int fd = connect_to(port);
  if (fd < 0) return {};
  std::thread sender([fd, size] {
    std::string junk(size, 'x');
    for (std::size_t i = 0; i < junk.size(); i += 97) junk[i] = static_cast<char>(i % 251);
    send_all(fd, junk);  // stops on its own once the listener hangs up
  });
  std::string answer = read_all(fd);
  ::shutdown(fd, SHUT_RDWR);
  sender.join();
  ::close(fd);
  return answer;
}

std::string exchange_in_two_writes(std::uint16_t port, const std::string& request, std::size_t split,
                                   std::chrono::milliseconds pause) {
  const int fd = connect_to(port);
  if (fd < 0) return {};
  const int one = 1;
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // two writes, two segments
  send_all(fd, request.substr(0, split));
  std::this_thread::sleep_for(pause);
  send_all(fd, request.substr(split));
  std::string answer = read_all(fd);
  ::close(fd);
  return answer;
}

IdleConnection::IdleConnection(std::uint16_t port) : fd_(connect_to(port)) {}
IdleConnection::~IdleConnection() {
  if (fd_ >= 0) ::close(fd_);
}
IdleConnection::IdleConnection(IdleConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

bool port_accepts(std::uint16_t port) {
  const int fd = connect_to(port);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::string browser_get(const std::string& target, std::uint16_t port) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nUser-Agent: TestBrowser\r\nAccept: text/html\r\nConnection: keep-alive\r\n\r\n";
}

TestBrowser::TestBrowser(Script script, bool opens) : script_(std::move(script)), opens_(opens) {}

TestBrowser::~TestBrowser() { finish(); }

UrlOpener TestBrowser::opener() {
  return [this](const std::string& url) {
    {
      std::lock_guard lock(mutex_);
      urls_.push_back(url);
    }
    if (!opens_) return false;
    AuthorizationUrl parsed = parse_authorization_url(url);
    threads_.emplace_back([this, parsed] { script_(*this, parsed); });
    return true;
  };
}

void TestBrowser::keep(std::string answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

void TestBrowser::finish() {
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

std::vector<std::string> TestBrowser::answers() {
  finish();
  std::lock_guard lock(mutex_);
  return answers_;
}

std::vector<std::string> TestBrowser::opened_urls() {
  std::lock_guard lock(mutex_);
  return urls_;
}

}  // namespace mb::signin::testing
