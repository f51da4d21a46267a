/*
 * Plays the browser's side of a sign-in over loopback sockets. The opener records the
 * authorization URL, takes it apart and starts a script on a new thread; the script uses the
 * exchange functions to talk to the redirect port and hands the answers to keep. Each exchange
 * function connects, sends and then reads until the listener closes. One mutex guards the recorded
 * URLs and answers, and reading the answers first joins the script threads.
 */
#include "support/test_browser.hpp"

#include <array>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <functional>
#include <thread>
#include <utility>

#include "shared/percent.hpp"

namespace mb::signin::testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A connection to the listener, or null when it is refused.
std::unique_ptr<tcp::socket> connect_to(asio::io_context& io, std::uint16_t port) {
  auto socket = std::make_unique<tcp::socket>(io);
  boost::system::error_code ec;
  socket->connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
  // Any connect error gives null, not just a refusal.
  if (ec) return nullptr;
  return socket;
}

void send_all(tcp::socket& socket, const std::string& bytes) {
  boost::system::error_code ec;
  // The error is dropped on purpose: a listener may answer and close before it has taken all the
  // bytes, and the answer is what the tests look at.
  asio::write(socket, asio::buffer(bytes), ec);  // stops once the listener hangs up
}

// Reads until the peer closes (or 10 s pass, so a broken listener fails the
// test instead of hanging it).
std::string read_all(asio::io_context& io, tcp::socket& socket) {
  std::string answer;
  std::array<char, 4096> chunk{};
  // A std::function lets the handler start the next read by name; each completed read queues
  // another until one reports an error, which includes the peer's close.
  std::function<void()> read_more = [&] {
    socket.async_read_some(asio::buffer(chunk), [&](const boost::system::error_code& ec, std::size_t n) {
      answer.append(chunk.data(), n);
      if (!ec) read_more();
    });
  };
  read_more();
  io.restart();
  // Returns as soon as no read is pending, so the full ten seconds pass only when the peer keeps
  // the connection open.
  io.run_for(std::chrono::seconds(10));
  boost::system::error_code ignored;
  // After a timeout one read is still pending and refers to answer and chunk. Cancelling completes
  // it with an error, and the run below delivers that before these locals go away.
  socket.cancel(ignored);
  io.restart();
  io.run();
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
    // emplace keeps the first value of a repeated name, while params keeps each one in order. This
    // line must come before the next, which moves name and value away.
    parsed.decoded.emplace(name, url::percent_decode_lenient(value));
    parsed.params.emplace_back(std::move(name), std::move(value));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  // Indexing adds an empty entry when the URL has no redirect_uri; no colon is then found and the
  // port stays 0.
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

// An empty result means either that the connection failed or that the listener closed without a
// word; port_accepts tells these apart.
std::string exchange(std::uint16_t port, const std::string& request) {
  asio::io_context io;
  const auto socket = connect_to(io, port);
  if (!socket) return {};
  send_all(*socket, request);
  return read_all(io, *socket);
}

std::string exchange_silently(std::uint16_t port) { return exchange(port, ""); }

std::string exchange_flood(std::uint16_t port, std::size_t size) {
  asio::io_context io;
  const auto socket = connect_to(io, port);
  if (!socket) return {};
  // The junk goes out from another thread while this one reads the answer.
  std::thread sender([&socket, size] {
    std::string junk(size, 'x');
    // Altered bytes stand 97 apart with "x" between them, so the junk holds no blank line that
    // would end a request head.
    for (std::size_t i = 0; i < junk.size(); i += 97) junk[i] = static_cast<char>(i % 251);
    send_all(*socket, junk);  // stops on its own once the listener hangs up
  });
  std::string answer = read_all(io, *socket);
  boost::system::error_code ec;
  // Shutting down frees the sender if it is still blocked in its write; otherwise the join could
  // wait for ever. The join must come before the return because the thread refers to the local
  // socket.
  socket->shutdown(tcp::socket::shutdown_both, ec);
  sender.join();
  return answer;
}

std::string exchange_in_two_writes(std::uint16_t port, const std::string& request, std::size_t split,
                                   std::chrono::milliseconds pause) {
  asio::io_context io;
  const auto socket = connect_to(io, port);
  if (!socket) return {};
  boost::system::error_code ec;
  socket->set_option(tcp::no_delay(true), ec);  // two writes, two segments
  // split may equal the request's size but not exceed it, since substr throws past the end.
  send_all(*socket, request.substr(0, split));
  std::this_thread::sleep_for(pause);
  send_all(*socket, request.substr(split));
  return read_all(io, *socket);
}

// The socket depends on the io_context, so io_ is set first here and, being declared first, is
// destroyed last.
IdleConnection::IdleConnection(std::uint16_t port) : io_(std::make_unique<asio::io_context>()) {
  socket_ = connect_to(*io_, port);
  connected_ = socket_ != nullptr;
}

bool port_accepts(std::uint16_t port) {
  asio::io_context io;
  return connect_to(io, port) != nullptr;
}

std::string browser_get(const std::string& target, std::uint16_t port) {
  // The Host names the port because classify_request refuses any other. With keep-alive asked for,
  // the exchange ends promptly only if the listener closes by itself.
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nUser-Agent: TestBrowser\r\nAccept: text/html\r\nConnection: keep-alive\r\n\r\n";
}

TestBrowser::TestBrowser(Script script, bool opens) : script_(std::move(script)), opens_(opens) {}

// Destroying a std::thread that is still joinable ends the process, so the scripts are joined
// first.
TestBrowser::~TestBrowser() { finish(); }

// The returned function holds a plain pointer to this object, which must outlive it.
UrlOpener TestBrowser::opener() {
  return [this](const std::string& url) {
    {
      std::lock_guard lock(mutex_);
      urls_.push_back(url);
    }
    // A browser that fails to open still records the URL, but no script runs.
    if (!opens_) return false;
    AuthorizationUrl parsed = parse_authorization_url(url);
    // The script gets its own copy of the parsed URL, and the opener returns without waiting so
    // that its caller can go on to serve the redirect.
    threads_.emplace_back([this, parsed] { script_(*this, parsed); });
    return true;
  };
}

void TestBrowser::keep(std::string answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

// Repeated calls are fine because joined threads are skipped. A script must not call this or
// answers(), as its thread would then join itself.
void TestBrowser::finish() {
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

std::vector<std::string> TestBrowser::answers() {
  // Joining has to come before the lock: a script still running may need the mutex in keep, and
  // waiting for it while holding the mutex would deadlock.
  finish();
  std::lock_guard lock(mutex_);
  return answers_;
}

std::vector<std::string> TestBrowser::opened_urls() {
  std::lock_guard lock(mutex_);
  return urls_;
}

}  // namespace mb::signin::testing
