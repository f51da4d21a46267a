// The connection machinery of the HTTP server, shared by server.cpp and the
// TLS backend (tls_openssl.cpp), which instantiates it over its own stream
// type. Internal to lc_http.
#pragma once

#include "http/server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <unordered_set>

namespace lc::http {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;

// What a stream type changes in a connection. Plain TCP here; the TLS
// backend specialises it for its stream.
template <class Stream>
struct StreamTraits {
  static constexpr bool encrypted = false;
  static bool truncated(const beast::error_code&) { return false; }
  template <class Handler>
  static void async_handshake(Stream&, Handler&&) {}
};

// The status line and headers of a response, ending before the blank line.
std::string head_text(int status, const Headers& headers);

// The TLS backend's server context (certificate and key).
struct TlsContext;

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
  OriginPolicy origins;
  tcp::acceptor acceptor;
  net::steady_timer accept_pause;
  std::shared_ptr<TlsContext> tls;  // null: plain HTTP
  uint16_t bound_port = 0;
  bool bound_to_loopback = true;
  bool stopped = false;
  std::unordered_set<Connection*> connections;

  Impl(net::io_context& io_, std::vector<Route> r, ServerLimits l, OriginRules o);

  void accept();
  // Serves an accepted socket over TLS (the TLS backend defines this).
  void start_tls(tcp::socket socket);
  Reply dispatch(const Request& request);
  Connection* oldest_idle() const;
  Listening listening() const { return {tls != nullptr, bound_port, bound_to_loopback}; }
};

// One connection over `Stream`: beast::tcp_stream, or a TLS stream on top of one.
template <class Stream>
struct StreamConnection final : Connection, std::enable_shared_from_this<StreamConnection<Stream>> {
  static constexpr bool kTls = StreamTraits<Stream>::encrypted;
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
      StreamTraits<Stream>::async_handshake(stream, [self = shared_from_this()](beast::error_code ec) {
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
        StreamTraits<Stream>::truncated(ec)) {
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

  void add_cors(const Request& req, Headers& h) {
    auto origin = req.header("Origin");
    auto host = req.header("Host");
    add_cors(origin ? std::optional<std::string>(*origin) : std::nullopt,
             host ? std::optional<std::string>(*host) : std::nullopt, h);
  }
  void add_cors(const std::optional<std::string>& origin, const std::optional<std::string>& host, Headers& h) {
    server->origins.grant_cors(origin, host, server->listening(), h);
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

}  // namespace lc::http
