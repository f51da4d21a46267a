#include "http/server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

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
namespace ssl = net::ssl;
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

// What the server keeps of each connection, plain or TLS.
struct Connection {
  // Waiting for a request (not streaming, nothing being handled) since when.
  bool idle = false;
  std::chrono::steady_clock::time_point idle_since{};
  virtual ~Connection() = default;
  virtual void close() = 0;
};

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
  net::io_context& io;
  std::vector<Route> routes;
  ServerLimits limits;
  OriginRules origins;
  tcp::acceptor acceptor;
  net::steady_timer accept_pause;
  std::shared_ptr<ssl::context> tls;  // null: plain HTTP
  bool check_host = true;
  bool stopped = false;
  std::unordered_set<Connection*> connections;

  Impl(net::io_context& io_, std::vector<Route> r, ServerLimits l, OriginRules o)
      : io(io_), routes(std::move(r)), limits(l), origins(std::move(o)), acceptor(io_), accept_pause(io_) {
    for (auto& origin : origins.allowed) origin = lower(origin);
    for (auto& name : origins.public_names) name = lower(name);
  }

  void accept();
  Reply dispatch(const Request& request);
  bool host_allowed(std::string_view host) const;
  Connection* oldest_idle() const;
  bool origin_allowed(std::string_view origin, std::string_view host) const;
  std::string scheme() const { return tls ? "https://" : "http://"; }
};

// One connection over `Stream`: beast::tcp_stream, or a TLS stream on top of one.
template <class Stream>
struct StreamConnection final : Connection, std::enable_shared_from_this<StreamConnection<Stream>> {
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;
  using std::enable_shared_from_this<StreamConnection<Stream>>::shared_from_this;

  std::shared_ptr<Server::Impl> server;
  Stream stream;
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

  template <class... Extra>
  StreamConnection(std::shared_ptr<Server::Impl> s, tcp::socket socket, Extra&... extra)
      : server(std::move(s)), stream(std::move(socket), extra...) {
    boost::system::error_code ec;
    auto ep = socket_().remote_endpoint(ec);
    if (!ec) peer = ep.address().to_string();
    // Stream frames are small; without this Nagle holds them back behind
    // unacknowledged data for tens of milliseconds.
    socket_().set_option(tcp::no_delay(true), ec);
    server->connections.insert(this);
  }
  ~StreamConnection() override { server->connections.erase(this); }

  tcp::socket& socket_() { return beast::get_lowest_layer(stream).socket(); }

  void start() {
    if constexpr (kTls) {
      // A handshake not finished in time counts as idle: it may be evicted
      // at capacity, and it times out like a silent connection.
      idle = true;
      idle_since = std::chrono::steady_clock::now();
      beast::get_lowest_layer(stream).expires_after(server->limits.idle_timeout);
      stream.async_handshake(ssl::stream_base::server, [self = shared_from_this()](beast::error_code ec) {
        if (self->dead) return;
        if (ec) return self->close();
        self->read();
      });
    } else {
      read();
    }
  }

  void read() {
    if (dead) return;
    idle = true;
    idle_since = std::chrono::steady_clock::now();
    parser.emplace();
    parser->body_limit(server->limits.max_body_bytes);
    parser->header_limit(static_cast<std::uint32_t>(server->limits.max_header_bytes));
    beast::get_lowest_layer(stream).expires_after(server->limits.idle_timeout);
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
    idle = false;
    if (dead) return;
    if (ec == beast::http::error::body_limit) return fail_request(413, "Request body is too large.");
    if (ec == beast::http::error::header_limit) return fail_request(431, "Request headers are too large.");
    if (ec == beast::http::error::end_of_stream || ec == net::error::eof || ec == beast::error::timeout ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset ||
        ec == ssl::error::stream_truncated) {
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

    Reply reply = Response{};
    try {
      reply = server->dispatch(req);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "localcloud: %s %s failed: %s\n", req.method.c_str(), req.path.substr(0, 200).c_str(),
                   e.what());
      reply = internal_error();
    } catch (...) {
      std::fprintf(stderr, "localcloud: %s %s failed\n", req.method.c_str(), req.path.substr(0, 200).c_str());
      reply = internal_error();
    }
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
    if (auto* d = std::get_if<DeferredResponse>(&reply)) {
      if (!d->promise) d->promise = std::make_shared<ResponsePromise>();
      beast::get_lowest_layer(stream).expires_never();
      auto origin = req.header("Origin");
      auto host = req.header("Host");
      // The promise keeps the connection until the answer is written.
      d->promise->on_fulfil([self = shared_from_this(), keep_alive, head,
                             origin = origin ? std::optional<std::string>(*origin) : std::nullopt,
                             host = host ? std::optional<std::string>(*host) : std::nullopt,
                             what = req.method + " " + req.path.substr(0, 200)](Response r) {
        if (self->dead) return;
        self->add_cors(origin, host, r.headers);
        self->close_after_write = !keep_alive;
        self->queue(serialize_response(r, keep_alive, head));
        if (r.status >= 500) std::fprintf(stderr, "localcloud: %s -> %d\n", what.c_str(), r.status);
        if (keep_alive) self->read();
      });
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
    beast::get_lowest_layer(stream).expires_never();
    queue(std::move(head_bytes));
    watch_peer();
    if (!s.start) return;
    auto sink = std::make_shared<Sink>(shared_from_this(), stream_generation);
    try {
      s.start(sink);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "localcloud: stream %s failed: %s\n", req.path.substr(0, 200).c_str(), e.what());
      sink->end();
    }
  }

  bool keep_after_stream = true;

  struct Sink : StreamSink {
    std::weak_ptr<StreamConnection> conn;
    uint64_t generation;
    bool ended = false;
    Sink(std::weak_ptr<StreamConnection> c, uint64_t g) : conn(std::move(c)), generation(g) {}
    StreamConnection* live() const {
      auto c = conn.lock();
      if (!c || c->dead || !c->streaming || c->stream_generation != generation) return nullptr;
      return c.get();
    }
    void write(std::string data) override {
      if (ended || data.empty()) return;
      if (auto* c = live()) {
        char size[32];
        const int n = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
        std::string chunk;
        chunk.reserve(static_cast<size_t>(n) + data.size() + 2);
        chunk.append(size, static_cast<size_t>(n));
        chunk += data;
        chunk += "\r\n";
        c->queue(std::move(chunk));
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
    socket_().async_wait(tcp::socket::wait_read,
                         [self = shared_from_this(), gen = stream_generation](beast::error_code ec) {
                           if (self->dead || !self->streaming || gen != self->stream_generation) return;
                           boost::system::error_code ignored;
                           if (ec || self->socket_().available(ignored) == 0) self->close();
                         });
  }

  // CORS is granted only to origins the server trusts; refusals to other
  // origins carry none, so their pages cannot even read the refusal.
  void add_cors(const Request& req, Headers& h) {
    auto origin = req.header("Origin");
    auto host = req.header("Host");
    add_cors(origin ? std::optional<std::string>(*origin) : std::nullopt,
             host ? std::optional<std::string>(*host) : std::nullopt, h);
  }
  void add_cors(const std::optional<std::string>& origin, const std::optional<std::string>& host, Headers& h) {
    if (origin && host && server->host_allowed(*host) && server->origin_allowed(*origin, *host)) {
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
    auto done = [self = shared_from_this()](beast::error_code ec, size_t) {
      if (self->dead) return;
      if (ec) return self->close();
      self->queued -= self->out.front().size();
      self->out.pop_front();
      self->write_next();
    };
    // Plain writes go to the socket itself, past the stream's read timer.
    if constexpr (kTls) net::async_write(stream, net::buffer(out.front()), std::move(done));
    else net::async_write(socket_(), net::buffer(out.front()), std::move(done));
  }

  // Closes at once, also over TLS (no close_notify): every response is
  // delimited by its length or its last chunk, so nothing is cut short.
  void close() override {
    if (dead) return;
    dead = true;
    idle = false;
    streaming = false;
    server->connections.erase(this);
    boost::system::error_code ec;
    socket_().shutdown(tcp::socket::shutdown_both, ec);
    socket_().close(ec);
  }
};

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
        using TlsConnection = StreamConnection<beast::ssl_stream<beast::tcp_stream>>;
        std::make_shared<TlsConnection>(self, std::move(socket), *self->tls)->start();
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

std::string Server::use_tls(const std::string& cert_file, const std::string& key_file) {
  auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
  boost::system::error_code ec;
  context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                           ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use,
                       ec);
  if (ec) return "cannot set up TLS: " + ec.message();
  context->use_certificate_chain_file(cert_file, ec);
  if (ec) return "cannot read the TLS certificate " + cert_file + ": " + ec.message();
  context->use_private_key_file(key_file, ssl::context::pem, ec);
  if (ec) return "cannot read the TLS key " + key_file + ": " + ec.message();
  if (SSL_CTX_check_private_key(context->native_handle()) != 1)
    return "the TLS key " + key_file + " does not belong to the certificate " + cert_file;
  impl_->tls = std::move(context);
  return {};
}

bool Server::uses_tls() const { return impl_->tls != nullptr; }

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
  impl_->accept_pause.cancel();
  auto conns = impl_->connections;
  for (auto* c : conns) c->close();
}

}  // namespace lc::http
