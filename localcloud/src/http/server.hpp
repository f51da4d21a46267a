// HTTP/1.1 server on Boost.Asio/Beast, run on one event-loop thread, plain
// or over TLS (OpenSSL through Beast's SSL stream).
// Turns each request into an http::Request, asks the routes in order, and
// writes the first reply: a whole Response, or a streamed (chunked) one whose
// body is written later through a StreamSink. Leaves the Host and Origin
// checks and CORS to its OriginPolicy (origin_policy.hpp), keeps a thrown
// exception inside the request that caused it, and bounds body size, header
// size and count, connections and idle time.
#pragma once

#include "common/result.hpp"
#include "http/message.hpp"
#include "http/origin_policy.hpp"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lc::http {

// The body of a streamed response. All calls happen on the event loop.
class StreamSink {
 public:
  virtual ~StreamSink() = default;
  virtual void write(std::string data) = 0;  // sent as one chunk
  virtual void end() = 0;                    // finishes the response
  virtual bool closed() const = 0;           // ended, or the peer went away
};

struct StreamingResponse {
  Response head;  // status and headers; the body is ignored
  std::function<void(std::shared_ptr<StreamSink>)> start;
};

// A whole response that is known only later, on the event loop (a commit
// answered once it is on disk). The route keeps the promise and fulfils it
// once; the connection reads no further request until then. A promise
// dropped unfulfilled answers with an internal error.
class ResponsePromise {
 public:
  ResponsePromise() = default;
  ~ResponsePromise();
  ResponsePromise(const ResponsePromise&) = delete;
  ResponsePromise& operator=(const ResponsePromise&) = delete;

  void fulfil(Response response);
  // Server side: where the response goes (at once if it is already there).
  void on_fulfil(std::function<void(Response)> deliver);
  bool fulfilled() const { return done_; }

 private:
  std::optional<Response> value_;
  std::function<void(Response)> deliver_;
  bool done_ = false;
};

struct DeferredResponse {
  std::shared_ptr<ResponsePromise> promise;
};

using Reply = std::variant<Response, StreamingResponse, DeferredResponse>;
// A route answers the requests it knows and returns nullopt for the rest.
using Route = std::function<std::optional<Reply>(const Request&)>;
// The simpler form used by services that never stream.
using Handler = std::function<std::optional<Response>(const Request&)>;
Route route_of(Handler handler);

struct ServerLimits {
  size_t max_body_bytes = 16 * 1024 * 1024;
  size_t max_header_bytes = 32 * 1024;
  size_t max_header_count = 100;
  size_t max_connections = 2048;
  size_t max_queued_bytes = 64 * 1024 * 1024;  // per connection, for slow readers
  std::chrono::seconds idle_timeout{60};
};

class Server {
 public:
  Server(boost::asio::io_context& io, std::vector<Route> routes, ServerLimits limits = {},
         OriginRules origins = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Serves every connection over TLS with this PEM certificate chain and
  // key; call before listen().
  Result<Done> use_tls(const std::string& cert_file, const std::string& key_file);
  bool uses_tls() const;
  // Binds and starts accepting. Port 0 picks a free port.
  Result<Done> listen(const std::string& host, uint16_t port);
  uint16_t port() const;
  void stop();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// "HTTP/1.1 200 OK\r\n..." for a complete response (Content-Length set).
std::string serialize_response(const Response& response, bool keep_alive, bool head_only = false);
const char* reason_phrase(int status);
// The answer for a request that threw or failed inside the server: Google's
// error shape with a fixed text (the details go to the log only).
Response internal_error();

}  // namespace lc::http
