#include "http/server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cstdio>
#include <deque>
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

namespace {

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

}  // namespace

std::string serialize_response(const Response& r, bool keep_alive, bool head_only) {
  std::string out = head_text(r.status, r.headers);
  out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  out += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  if (!head_only) out += r.body;
  return out;
}

std::optional<std::string> percent_decode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      const int a = hex(s[i + 1]), b = hex(s[i + 2]);
      if (a < 0 || b < 0) return std::nullopt;
      c = static_cast<char>(a * 16 + b);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      c = ' ';
    }
    if (c == '\0') return std::nullopt;
    out += c;
  }
  return out;
}

bool is_loopback_address(const std::string& address) {
  boost::system::error_code ec;
  auto a = net::ip::make_address(address, ec);
  return !ec && a.is_loopback();
}

bool is_loopback_host(std::string_view host) {
  std::string name;
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    name = std::string(host.substr(1, close - 1));
  } else {
    const size_t colon = host.rfind(':');
    name = std::string(colon == std::string_view::npos ? host : host.substr(0, colon));
  }
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name == "localhost" || (name.size() > 10 && name.ends_with(".localhost"))) return true;
  return is_loopback_address(name);
}

// ------------------------------------------------------------------ Impl

struct Connection;

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
  net::io_context& io;
  std::vector<Route> routes;
  ServerLimits limits;
  tcp::acceptor acceptor;
  bool check_host = true;
  bool stopped = false;
  std::unordered_set<Connection*> connections;

  Impl(net::io_context& io_, std::vector<Route> r, ServerLimits l)
      : io(io_), routes(std::move(r)), limits(l), acceptor(io_) {}

  void accept();
  Reply dispatch(const Request& request);
};

struct Connection : std::enable_shared_from_this<Connection> {
  std::shared_ptr<Server::Impl> server;
  beast::tcp_stream stream;
  beast::flat_buffer buffer;
  std::optional<beast::http::request_parser<beast::http::string_body>> parser;
  std::deque<std::string> out;
  size_t queued = 0;
  bool writing = false;
  bool close_after_write = false;
  bool streaming = false;
  bool dead = false;
  uint64_t stream_generation = 0;
  std::string peer;

  Connection(std::shared_ptr<Server::Impl> s, tcp::socket socket)
      : server(std::move(s)), stream(std::move(socket)) {
    boost::system::error_code ec;
    auto ep = stream.socket().remote_endpoint(ec);
    if (!ec) peer = ep.address().to_string();
    // Stream frames are small; without this Nagle holds them back behind
    // unacknowledged data for tens of milliseconds.
    stream.socket().set_option(tcp::no_delay(true), ec);
    server->connections.insert(this);
  }
  ~Connection() { server->connections.erase(this); }

  void start() { read(); }

  void read() {
    if (dead) return;
    parser.emplace();
    parser->body_limit(server->limits.max_body_bytes);
    parser->header_limit(static_cast<std::uint32_t>(server->limits.max_header_bytes));
    stream.expires_after(server->limits.idle_timeout);
    beast::http::async_read(stream, buffer, *parser,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->on_read(ec); });
  }

  void fail_request(int status, const std::string& message) {
    Response r = Response::json(status, "{\"error\":{\"code\":" + std::to_string(status) + ",\"message\":\"" +
                                            message + "\",\"status\":\"INVALID_ARGUMENT\"}}");
    close_after_write = true;
    queue(serialize_response(r, false));
  }

  void on_read(beast::error_code ec) {
    if (dead) return;
    if (ec == beast::http::error::body_limit) return fail_request(413, "Request body is too large.");
    if (ec == beast::http::error::header_limit) return fail_request(431, "Request headers are too large.");
    if (ec == beast::http::error::end_of_stream || ec == net::error::eof || ec == beast::error::timeout ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset) {
      return close();
    }
    if (ec) return fail_request(400, "Malformed HTTP request.");

    auto msg = parser->release();
    Request req;
    req.method = std::string(msg.method_string());
    std::string_view target(msg.target().data(), msg.target().size());
    const size_t q = target.find('?');
    req.path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));
    size_t count = 0;
    for (const auto& field : msg) {
      if (++count > server->limits.max_header_count) return fail_request(431, "Too many request headers.");
      req.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    req.body = std::move(msg.body());
    req.peer = peer;
    const bool keep_alive = msg.keep_alive();
    const bool head = req.method == "HEAD";

    Reply reply = server->dispatch(req);
    if (auto* r = std::get_if<Response>(&reply)) {
      add_cors(req, r->headers);
      close_after_write = !keep_alive;
      queue(serialize_response(*r, keep_alive, head));
      // Refusals the client caused (stale transactions, missing documents)
      // are normal traffic; log only what points at the server.
      if (r->status >= 500) {
        std::fprintf(stderr, "localcloud: %s %s -> %d\n", req.method.c_str(), req.path.substr(0, 200).c_str(),
                     r->status);
      }
      if (keep_alive) read();
      return;
    }
    auto& s = std::get<StreamingResponse>(reply);
    add_cors(req, s.head.headers);
    std::string head_bytes = head_text(s.head.status, s.head.headers);
    head_bytes += "Transfer-Encoding: chunked\r\n";
    head_bytes += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    streaming = true;
    close_after_write = false;
    keep_after_stream = keep_alive;
    ++stream_generation;
    stream.expires_never();
    queue(std::move(head_bytes));
    watch_peer();
    if (s.start) s.start(std::make_shared<Sink>(shared_from_this(), stream_generation));
  }

  bool keep_after_stream = true;

  struct Sink : StreamSink {
    std::weak_ptr<Connection> conn;
    uint64_t generation;
    bool ended = false;
    Sink(std::weak_ptr<Connection> c, uint64_t g) : conn(std::move(c)), generation(g) {}
    Connection* live() const {
      auto c = conn.lock();
      if (!c || c->dead || !c->streaming || c->stream_generation != generation) return nullptr;
      return c.get();
    }
    void write(std::string data) override {
      if (ended || data.empty()) return;
      if (auto* c = live()) {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", data.size());
        c->queue(std::string(size) + data + "\r\n");
      }
    }
    void end() override {
      if (ended) return;
      ended = true;
      if (auto* c = live()) {
        c->streaming = false;
        c->queue("0\r\n\r\n");
        if (c->keep_after_stream) c->read();
        else c->close_after_write = true;
      }
    }
    bool closed() const override { return ended || live() == nullptr; }
    ~Sink() override {
      // A sink dropped without end() still finishes the response.
      if (!ended) end();
    }
  };

  // While a response streams the client sends nothing; readability means the
  // peer closed the connection.
  void watch_peer() {
    stream.socket().async_wait(tcp::socket::wait_read,
                               [self = shared_from_this(), gen = stream_generation](beast::error_code ec) {
                                 if (self->dead || !self->streaming || gen != self->stream_generation) return;
                                 boost::system::error_code ignored;
                                 if (ec || self->stream.socket().available(ignored) == 0) self->close();
                               });
  }

  void add_cors(const Request& req, Headers& h) {
    if (auto origin = req.header("Origin")) {
      h.emplace_back("Access-Control-Allow-Origin", std::string(*origin));
      h.emplace_back("Access-Control-Allow-Credentials", "true");
      h.emplace_back("Access-Control-Expose-Headers", "X-HTTP-Session-Id");
      h.emplace_back("Vary", "Origin");
    }
  }

  void queue(std::string bytes) {
    if (dead) return;
    queued += bytes.size();
    if (queued > server->limits.max_queued_bytes) return close();
    out.push_back(std::move(bytes));
    if (!writing) write_next();
  }

  void write_next() {
    if (out.empty()) {
      writing = false;
      if (close_after_write) close();
      return;
    }
    writing = true;
    net::async_write(stream.socket(), net::buffer(out.front()),
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       if (self->dead) return;
                       if (ec) return self->close();
                       self->queued -= self->out.front().size();
                       self->out.pop_front();
                       self->write_next();
                     });
  }

  void close() {
    if (dead) return;
    dead = true;
    streaming = false;
    boost::system::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream.socket().close(ec);
  }
};

void Server::Impl::accept() {
  acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (self->stopped) return;
    if (!ec) {
      if (self->connections.size() >= self->limits.max_connections) {
        boost::system::error_code ignored;
        socket.close(ignored);
      } else {
        std::make_shared<Connection>(self, std::move(socket))->start();
      }
    }
    self->accept();
  });
}

Reply Server::Impl::dispatch(const Request& req) {
  auto host = req.header("Host");
  if (!host) return Response::json(400, R"({"error":{"code":400,"message":"Missing Host header.","status":"INVALID_ARGUMENT"}})");
  if (check_host && !is_loopback_host(*host)) {
    return Response::json(403, R"({"error":{"code":403,"message":"This server only answers requests addressed to a loopback host name.","status":"PERMISSION_DENIED"}})");
  }
  if (req.method == "OPTIONS") {
    Response r{204, {}, {}};
    r.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    if (auto asked = req.header("Access-Control-Request-Headers"))
      r.headers.emplace_back("Access-Control-Allow-Headers", std::string(*asked));
    if (auto pna = req.header("Access-Control-Request-Private-Network"); pna && *pna == "true")
      r.headers.emplace_back("Access-Control-Allow-Private-Network", "true");
    r.headers.emplace_back("Access-Control-Max-Age", "3600");
    return r;
  }
  for (const auto& route : routes) {
    if (auto reply = route(req)) return std::move(*reply);
  }
  return Response::json(404, R"({"error":{"code":404,"message":"Not found.","status":"NOT_FOUND"}})");
}

Server::Server(net::io_context& io, std::vector<Route> routes, ServerLimits limits)
    : impl_(std::make_shared<Impl>(io, std::move(routes), limits)) {}

Server::~Server() { stop(); }

std::string Server::listen(const std::string& host, uint16_t port) {
  boost::system::error_code ec;
  auto address = net::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
  if (ec) return "invalid host address \"" + host + "\": use an IP address such as 127.0.0.1";
  tcp::endpoint endpoint(address, port);
  impl_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl_->acceptor.set_option(net::socket_base::reuse_address(true), ec);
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
  auto conns = impl_->connections;
  for (auto* c : conns) c->close();
}

}  // namespace lc::http
