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

ResponsePromise::~ResponsePromise() {
  if (!done_ && deliver_) deliver_(internal_error());
}

void ResponsePromise::fulfil(Response response) {
  if (done_) return;
  done_ = true;
  if (deliver_) {
    auto deliver = std::move(deliver_);
    deliver_ = nullptr;
    deliver(std::move(response));
  } else {
    value_ = std::move(response);
  }
}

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
Response refusal(int status, const char* google_status, const std::string& message) {
  return Response::json(status, "{\"error\":{\"code\":" + std::to_string(status) + ",\"message\":\"" + message +
                                    "\",\"status\":\"" + google_status + "\"}}");
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The host part of a Host header value ("[::1]:80" -> "::1", "a:80" -> "a").
std::string host_name_of(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return {};
    return lower(host.substr(1, close - 1));
  }
  const size_t colon = host.rfind(':');
  return lower(colon == std::string_view::npos ? host : host.substr(0, colon));
}
}  // namespace

bool is_loopback_address(const std::string& address) {
  boost::system::error_code ec;
  auto a = net::ip::make_address(address, ec);
  return !ec && a.is_loopback();
}

bool is_loopback_host(std::string_view host) {
  const std::string name = host_name_of(host);
  if (name.empty()) return false;
  if (name == "localhost" || (name.size() > 10 && name.ends_with(".localhost"))) return true;
  return is_loopback_address(name);
}

// ------------------------------------------------------------------ Impl

Server::Impl::Impl(net::io_context& io_, std::vector<Route> r, ServerLimits l, OriginRules o)
    : io(io_), routes(std::move(r)), limits(l), origins(std::move(o)), acceptor(io_), accept_pause(io_) {
  for (auto& origin : origins.allowed) origin = lower(origin);
  for (auto& name : origins.public_names) name = lower(name);
}

void Server::Impl::accept() {
  acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (self->stopped) return;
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

Connection* Server::Impl::oldest_idle() const {
  Connection* oldest = nullptr;
  for (Connection* c : connections) {
    if (c->idle && (!oldest || c->idle_since < oldest->idle_since)) oldest = c;
  }
  return oldest;
}

bool Server::Impl::host_allowed(std::string_view host) const {
  if (is_loopback_host(host)) return true;
  const std::string name = host_name_of(host);
  return std::find(origins.public_names.begin(), origins.public_names.end(), name) != origins.public_names.end();
}

bool Server::Impl::origin_allowed(std::string_view origin_header, std::string_view host) const {
  const std::string origin = lower(origin_header);
  if (origin == scheme() + lower(host)) return true;  // the page's own origin
  if (std::find(origins.allowed.begin(), origins.allowed.end(), origin) != origins.allowed.end()) return true;
  if (origins.any_loopback_origin && origin.starts_with("http://") && is_loopback_host(origin.substr(7)))
    return true;
  if (origins.own_loopback_aliases) {
    boost::system::error_code ec;
    const auto ep = acceptor.local_endpoint(ec);
    if (ec) return false;
    const std::string port = ":" + std::to_string(ep.port());
    for (const char* alias : {"127.0.0.1", "localhost", "[::1]"}) {
      if (origin == scheme() + alias + port) return true;
    }
  }
  return false;
}

Reply Server::Impl::dispatch(const Request& req) {
  auto host = req.header("Host");
  if (!host) return refusal(400, "INVALID_ARGUMENT", "Missing Host header.");
  if (!host_allowed(*host)) {
    return refusal(403, "PERMISSION_DENIED",
                   check_host ? "This server only answers requests addressed to a loopback host name."
                              : "This server does not answer requests for that host name.");
  }
  if (auto origin = req.header("Origin"); origin && !origin_allowed(*origin, *host)) {
    return refusal(403, "PERMISSION_DENIED", "Requests from this origin are not allowed.");
  }
  if (req.method == "OPTIONS") {
    Response r{204, {}, {}};
    r.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    if (auto asked = req.header("Access-Control-Request-Headers"))
      r.headers.emplace_back("Access-Control-Allow-Headers", std::string(*asked));
    if (auto pna = req.header("Access-Control-Request-Private-Network");
        pna && *pna == "true" && origins.allow_private_network)
      r.headers.emplace_back("Access-Control-Allow-Private-Network", "true");
    r.headers.emplace_back("Access-Control-Max-Age", "3600");
    return r;
  }
  for (const auto& route : routes) {
    if (auto reply = route(req)) return std::move(*reply);
  }
  return refusal(404, "NOT_FOUND", "Not found.");
}

Server::Server(net::io_context& io, std::vector<Route> routes, ServerLimits limits, OriginRules origins)
    : impl_(std::make_shared<Impl>(io, std::move(routes), limits, std::move(origins))) {}

Server::~Server() { stop(); }

bool Server::uses_tls() const { return impl_->tls != nullptr; }

std::string Server::listen(const std::string& host, uint16_t port) {
  boost::system::error_code ec;
  auto address = net::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
  if (ec) return "invalid host address \"" + host + "\": use an IP address such as 127.0.0.1";
  tcp::endpoint endpoint(address, port);
  impl_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) set_listener_options(impl_->acceptor, ec);
  if (!ec) impl_->acceptor.bind(endpoint, ec);
  if (!ec) impl_->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return "cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message();
  impl_->check_host = address.is_loopback();
  impl_->accept();
  return {};
}

uint16_t Server::port() const {
  boost::system::error_code ec;
  auto ep = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

void Server::stop() {
  if (!impl_ || impl_->stopped) return;
  impl_->stopped = true;
  boost::system::error_code ec;
  impl_->acceptor.close(ec);
  impl_->accept_pause.cancel();
  auto conns = impl_->connections;
  for (auto* c : conns) c->close();
}

}  // namespace lc::http
