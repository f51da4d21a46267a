/*
 * Accepts connections, picks the reply to a request and turns whole responses into wire text.
 * Server is a handle on a shared Impl: listen binds the acceptor and starts the accept loop, which
 * hands sockets to a StreamConnection, plain or TLS, while dispatch puts a request through the
 * origin policy and then the routes. Pending accept handlers hold the Impl, so it can outlive the
 * Server until stop has ended them. No state is locked, so calls belong on the event-loop thread.
 */
#include "http/server.hpp"

#include "http/connection.hpp"
#include "http/listener_options.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <exception>
#include <type_traits>
#include <unordered_set>

namespace lc::http {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;

Route route_of(Handler handler) {
  return [h = std::move(handler)](const Request& r) -> std::optional<Reply> {
    if (auto res = h(r)) return Reply{std::move(*res)};
    return std::nullopt;
  };
}

// Covers a route that lost its promise: the waiting client gets a 500 instead of hanging. Without
// a deliver_ there is nobody to answer.
ResponsePromise::~ResponsePromise() {
  if (!done_ && deliver_) deliver_(internal_error());
}

void ResponsePromise::fulfil(Response response) {
  if (done_) return;
  done_ = true;
  if (deliver_) {
    // Moved to a local first, so the callback can drop the promise without destroying the function
    // that is running.
    auto deliver = std::move(deliver_);
    deliver_ = nullptr;
    deliver(std::move(response));
  } else {
    value_ = std::move(response);
  }
}

// Either side may come first: a response that is already there is passed on at once, otherwise
// deliver_ waits for fulfil.
void ResponsePromise::on_fulfil(std::function<void(Response)> deliver) {
  if (value_) {
    auto value = std::move(*value_);
    value_.reset();
    deliver(std::move(value));
    return;
  }
  if (!done_) deliver_ = std::move(deliver);
}

const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 499: return "Client Closed Request";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // Keeps the status line well formed for other codes: 201 goes out as "201 Status".
    default: return "Status";
  }
}

std::string head_text(int status, const Headers& headers) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\n";
  for (const auto& [k, v] : headers) {
    // Header injection guard: values never carry line breaks.
    std::string clean = v;
    clean.erase(std::remove_if(clean.begin(), clean.end(), [](char c) { return c == '\r' || c == '\n'; }), clean.end());
    out += k + ": " + clean + "\r\n";
  }
  return out;
}

// Adds Content-Length and Connection itself, so r.headers must not hold them or they go out twice.
// With head_only the length still counts the body that is left out.
std::string serialize_response(const Response& r, bool keep_alive, bool head_only) {
  std::string out = head_text(r.status, r.headers);
  out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  out += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  if (!head_only) out += r.body;
  return out;
}

Response internal_error() {
  return Response::json(500, R"({"error":{"code":500,"message":"Internal error.","status":"INTERNAL"}})");
}

namespace {
// A request turned away before the routes, in Google's error shape. The
// messages are the server's own fixed texts.
Response error_reply(int status, const char* google_status, const std::string& message) {
  return Response::json(status, "{\"error\":{\"code\":" + std::to_string(status) + ",\"message\":\"" + message +
                                    "\",\"status\":\"" + google_status + "\"}}");
}
}  // namespace

// ------------------------------------------------------------------ Impl

Server::Impl::Impl(net::io_context& io_, std::vector<Route> r, ServerLimits l, OriginRules o)
    : io(io_), routes(std::move(r)), limits(l), origins(std::move(o)), acceptor(io_), accept_pause(io_) {}

// Keeps one accept pending and starts the next from its own handler. The captured self keeps the
// Impl alive meanwhile.
void Server::Impl::accept() {
  acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (self->stopped) return;
    // ENFILE, the system-wide file table being full, has no Asio name of its own, unlike the
    // per-process limit.
    if (ec == net::error::no_descriptors || ec.value() == ENFILE || ec == net::error::no_buffer_space ||
        ec == net::error::no_memory) {
      // Out of descriptors: retrying at once would spin. Pause so that
      // closing connections can free some, then accept again.
      self->accept_pause.expires_after(std::chrono::milliseconds(100));
      self->accept_pause.async_wait([self](beast::error_code wait_ec) {
        if (!wait_ec && !self->stopped) self->accept();
      });
      return;
    }
    if (!ec) {
      // At capacity, the connection that has waited longest without a
      // request makes room, so idle sockets cannot lock real clients out.
      if (self->connections.size() >= self->limits.max_connections) {
        if (Connection* oldest = self->oldest_idle()) oldest->close();
      }
      // Checked again, as there may have been no idle connection to close; then the newcomer is
      // dropped.
      if (self->connections.size() >= self->limits.max_connections) {
        boost::system::error_code ignored;
        socket.close(ignored);
      } else if (self->tls) {
        self->start_tls(std::move(socket));
      } else {
        std::make_shared<StreamConnection<beast::tcp_stream>>(self, std::move(socket))->start();
      }
    }
    self->accept();
  });
}

// Gives null when no connection is idle; a smaller idle_since means a longer wait.
Connection* Server::Impl::oldest_idle() const {
  Connection* oldest = nullptr;
  for (Connection* c : connections) {
    if (c->idle && (!oldest || c->idle_since < oldest->idle_since)) oldest = c;
  }
  return oldest;
}

Reply Server::Impl::dispatch(const Request& req) {
  // The refusal comes before the preflight, so an untrusted page gets no preflight answer, and
  // OPTIONS never reaches a route.
  if (auto refused = origins.refusal(req, listening()))
    return error_reply(refused->status, refused->code, refused->message);
  if (req.method == "OPTIONS") return origins.preflight(req);
  for (const auto& route : routes) {
    if (auto reply = route(req)) return std::move(*reply);
  }
  return error_reply(404, "NOT_FOUND", "Not found.");
}

Server::Server(net::io_context& io, std::vector<Route> routes, ServerLimits limits, OriginRules origins)
    : impl_(std::make_shared<Impl>(io, std::move(routes), limits, std::move(origins))) {}

Server::~Server() { stop(); }

bool Server::uses_tls() const { return impl_->tls != nullptr; }

Result<Done> Server::listen(const std::string& host, uint16_t port) {
  boost::system::error_code ec;
  // make_address parses literals and resolves no names, so localhost is replaced by hand.
  auto address = net::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
  if (ec) return fail("invalid host address \"" + host + "\": use an IP address such as 127.0.0.1");
  tcp::endpoint endpoint(address, port);
  impl_->acceptor.open(endpoint.protocol(), ec);
  // Address options act at bind, so they are set between open and bind. After a failure the
  // remaining steps are skipped and that error is reported.
  if (!ec) set_listener_options(impl_->acceptor, ec);
  if (!ec) impl_->acceptor.bind(endpoint, ec);
  if (!ec) impl_->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return fail("cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message());
  // Read back from the socket, as port 0 lets the system choose.
  impl_->bound_port = impl_->acceptor.local_endpoint(ec).port();
  impl_->bound_to_loopback = address.is_loopback();
  impl_->accept();
  return Done{};
}

uint16_t Server::port() const {
  boost::system::error_code ec;
  auto ep = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

void Server::stop() {
  if (!impl_ || impl_->stopped) return;
  // Set before closing, so the aborted accept handler sees it and does not accept again.
  impl_->stopped = true;
  boost::system::error_code ec;
  impl_->acceptor.close(ec);
  impl_->accept_pause.cancel();
  // Iterates over a copy, since closing a connection may take it out of the set.
  auto conns = impl_->connections;
  for (auto* c : conns) c->close();
}

}  // namespace lc::http
