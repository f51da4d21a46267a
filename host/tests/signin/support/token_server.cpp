/*
 * Runs a loopback HTTP server on one thread that takes connections one after another. Each request
 * is read whole, recorded under a mutex, and then answered in the chosen manner: at once, not at
 * all, or byte by byte. The constructor is already listening when it returns, so url() can be used
 * straight away. The destructor sets the stop flag, wakes the blocked accept with a connection of
 * its own and joins the thread.
 */
#include "support/token_server.hpp"

#include <algorithm>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <cctype>
#include <chrono>

namespace mb::signin::testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

std::string status_text(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

std::string lowered(std::string text) {
  // tolower is undefined for negative values, hence the unsigned char parameter.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

TokenServer::TokenServer(int status, std::string body, Manner manner)
    : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
      status_(status),
      body_(std::move(body)),
      manner_(manner) {
  // Port 0 let the system choose a free port, so the real one is read back here, before the thread
  // starts.
  port_ = acceptor_.local_endpoint().port();
  thread_ = std::thread([this] { serve(); });
}

TokenServer::~TokenServer() {
  // The flag must be set before the wake-up connection, or serve could treat that connection as a
  // client and block reading from it.
  stop_ = true;
  // A connection of our own wakes the accept.
  boost::system::error_code ec;
  tcp::socket wake(io_);
  wake.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port_), ec);
  thread_.join();
}

std::string TokenServer::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/token"; }

std::vector<RecordedRequest> TokenServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TokenServer::serve() {
  while (!stop_) {
    tcp::socket socket(io_);
    boost::system::error_code ec;
    acceptor_.accept(socket, ec);
    // The wake-up connection ends here: continue goes back to the loop condition, which sees the
    // flag.
    if (ec || stop_) continue;
    handle(socket);
  }
}

void TokenServer::handle(tcp::socket& socket) {
  boost::system::error_code ec;
  asio::streambuf received;
  // The returned size runs through the blank line, but the buffer may already hold part of the
  // body behind it.
  const std::size_t head_size = asio::read_until(socket, received, "\r\n\r\n", ec);
  if (ec) return;
  const std::string data(asio::buffers_begin(received.data()), asio::buffers_end(received.data()));
  const std::string head = data.substr(0, head_size - 4);
  std::size_t content_length = 0;
  // Lower-casing keeps the length, so an offset found in the copy fits the original. The 15 skips
  // "content-length:", and stoul passes over the space and stops at the line's end.
  if (const auto at = lowered(head).find("content-length:"); at != std::string::npos) {
    content_length = std::stoul(head.substr(at + 15));
  }
  std::string body = data.substr(head_size);
  if (body.size() < content_length) {
    // Only the missing bytes are read: with a length of 100 and 30 already here, 70. Asking for
    // more would block, as the client is waiting for its answer.
    std::string rest(content_length - body.size(), '\0');
    asio::read(socket, asio::buffer(rest), ec);
    body += rest;
  }

  RecordedRequest request;
  const auto line_end = head.find("\r\n");
  request.request_line = head.substr(0, line_end);
  request.headers = lowered(line_end == std::string::npos ? "" : head.substr(line_end + 2));
  request.body = body.substr(0, content_length);
  {
    // Recording comes before answering, so a client that has its answer can rely on requests()
    // containing its request.
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }

  // The announced length is that of the full body even when trickling, which keeps the client
  // waiting for the rest.
  const std::string answer_head = "HTTP/1.1 " + std::to_string(status_) + " " + status_text(status_) +
                                  "\r\nContent-Type: application/json\r\nContent-Length: " +
                                  std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n";
  switch (manner_) {
    case Manner::Answers:
      asio::write(socket, asio::buffer(answer_head + body_), ec);
      break;
    case Manner::Silent: {
      // Until the client gives up and closes.
      char byte;
      socket.read_some(asio::buffer(&byte, 1), ec);
      break;
    }
    case Manner::Trickles:
      asio::write(socket, asio::buffer(answer_head), ec);
      // Stops early when the client hangs up or the server is being destroyed, so the join is not
      // held up for the whole body.
      for (std::size_t i = 0; i < body_.size() && !ec && !stop_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        asio::write(socket, asio::buffer(&body_[i], 1), ec);
      }
      break;
  }
  socket.shutdown(tcp::socket::shutdown_both, ec);
}

}  // namespace mb::signin::testing
