// The HTTP layer over real loopback sockets: limits, Host check, CORS,
// streaming, and malformed requests.
#include "http/server.hpp"
#include "http/url.hpp"

#include <boost/asio.hpp>
#include <gtest/gtest.h>

#include <thread>

using namespace lc;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// The server is declared after the io_context it works on, so it is destroyed first. The thread is
// joined in the destructor body, before either of them goes.
struct ServerRig {
  net::io_context io;
  std::unique_ptr<http::Server> server;
  std::thread thread;

  explicit ServerRig(http::ServerLimits limits = {}, http::OriginRules origins = {}) {
    std::vector<http::Route> routes;
    routes.push_back([](const http::Request& r) -> std::optional<http::Reply> {
      // The reply gives the size of the body, so "got 3" proves that a three-byte body reached the
      // route.
      if (r.path == "/echo") return http::Reply{http::Response::text(200, "got " + std::to_string(r.body.size()))};
      if (r.path == "/stream") {
        http::StreamingResponse s;
        s.head = http::Response::text(200, "");
        s.start = [](std::shared_ptr<http::StreamSink> sink) {
          sink->write("hello");
          sink->write(" world");
          sink->end();
        };
        return http::Reply{std::move(s)};
      }
      if (r.path == "/hang") {
        http::StreamingResponse s;
        s.head = http::Response::text(200, "");
        // One write and no end(): the response stays unfinished, so a client has to be the one to
        // leave.
        s.start = [](std::shared_ptr<http::StreamSink> sink) { sink->write("x"); };
        return http::Reply{std::move(s)};
      }
      // No answer from the only route; the server turns this into a 404.
      return std::nullopt;
    });
    server = std::make_unique<http::Server>(io, std::move(routes), limits, std::move(origins));
    // Port 0 takes any free port. Listening comes before the thread starts, so port() is settled
    // by the time a test calls exchange().
    const auto listening = server->listen("127.0.0.1", 0);
    EXPECT_TRUE(listening.ok()) << listening.error();
    thread = std::thread([this] { io.run(); });
  }
  ~ServerRig() {
    // Posted, so that the server is stopped on the thread that runs its handlers.
    net::post(io, [this] {
      server->stop();
      io.stop();
    });
    thread.join();
  }

  // Sends raw bytes and reads until the server closes or `until` appears.
  std::string exchange(const std::string& bytes, const std::string& until = "") {
    net::io_context client;
    tcp::socket socket(client);
    socket.connect({net::ip::make_address("127.0.0.1"), server->port()});
    net::write(socket, net::buffer(bytes));
    std::string out;
    char buf[4096];
    boost::system::error_code ec;
    // The end of the connection arrives as an error and ends the loop. The search covers all bytes
    // so far, so a marker split over two reads is still found. Leaving by `break` closes the
    // socket while the server may still be sending.
    while (!ec) {
      const size_t n = socket.read_some(net::buffer(buf), ec);
      out.append(buf, n);
      if (!until.empty() && out.find(until) != std::string::npos) break;
    }
    return out;
  }
};

// Each line in `extra` must bring its own \r\n. "Connection: close" makes the server hang up after
// the answer, and without that exchange() would keep waiting when no `until` is given.
std::string request(const std::string& path, const std::string& extra = "", const std::string& body = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

TEST(HttpServer, GrantsCorsOnlyToAllowedOrigins) {
  http::OriginRules origins;
  origins.allowed = {"mossbright://app", "http://127.0.0.1:5"};
  origins.allow_private_network = true;
  ServerRig rig({}, origins);
  auto res = rig.exchange(request("/echo", "Origin: mossbright://app\r\n", "abc"));
  EXPECT_NE(res.find("HTTP/1.1 200"), std::string::npos) << res;
  EXPECT_NE(res.find("Access-Control-Allow-Origin: mossbright://app"), std::string::npos);
  EXPECT_NE(res.find("Access-Control-Allow-Credentials: true"), std::string::npos);
  EXPECT_NE(res.find("got 3"), std::string::npos);

  // No route of the rig knows /v1/x, so the 204 comes from the server itself. The port in this
  // Host is not the bound one and does not matter.
  auto pre = rig.exchange(
      "OPTIONS /v1/x HTTP/1.1\r\nHost: localhost:1\r\nOrigin: http://127.0.0.1:5\r\nConnection: close\r\n"
      "Access-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: authorization,x-goog-api-client\r\n"
      "Access-Control-Request-Private-Network: true\r\n\r\n");
  EXPECT_NE(pre.find("HTTP/1.1 204"), std::string::npos) << pre;
  EXPECT_NE(pre.find("Access-Control-Allow-Headers: authorization,x-goog-api-client"), std::string::npos);
  EXPECT_NE(pre.find("Access-Control-Allow-Private-Network: true"), std::string::npos);

  for (const char* origin : {"http://127.0.0.1:6", "null", "http://evil.example"}) {
    auto refused = rig.exchange(request("/echo", std::string("Origin: ") + origin + "\r\n", "abc"));
    EXPECT_NE(refused.find("HTTP/1.1 403"), std::string::npos) << origin << refused;
    EXPECT_EQ(refused.find("Access-Control-Allow-Origin"), std::string::npos) << origin;
    // The route's text must be missing too: the refusal takes the place of the echo.
    EXPECT_EQ(refused.find("got 3"), std::string::npos) << origin;
  }
}

TEST(HttpServer, RefusesForeignHostNamesOnLoopback) {
  ServerRig rig;
  for (const char* host : {"evil.example", "127.0.0.1.evil.example", "10.0.0.1"}) {
    auto res = rig.exchange("GET /echo HTTP/1.1\r\nHost: " + std::string(host) + "\r\nConnection: close\r\n\r\n");
    EXPECT_NE(res.find("HTTP/1.1 403"), std::string::npos) << host << ": " << res;
  }
  for (const char* host : {"localhost:8080", "[::1]:80", "127.0.0.1", "app.localhost"}) {
    auto res = rig.exchange("GET /echo HTTP/1.1\r\nHost: " + std::string(host) + "\r\nConnection: close\r\n\r\n");
    EXPECT_NE(res.find("HTTP/1.1 200"), std::string::npos) << host << ": " << res;
  }
  // HTTP/1.0 allows a request without a Host line, but this server answers it with 400.
  auto none = rig.exchange("GET /echo HTTP/1.0\r\n\r\n");
  EXPECT_NE(none.find("HTTP/1.1 400"), std::string::npos) << none;
}

TEST(HttpServer, BoundsBodiesHeadersAndRefusesGarbage) {
  http::ServerLimits limits;
  limits.max_body_bytes = 1000;
  limits.max_header_count = 20;
  ServerRig rig(limits);
  // 1001 bytes is one over the limit of 1000.
  EXPECT_NE(rig.exchange(request("/echo", "", std::string(1001, 'x'))).find("HTTP/1.1 413"), std::string::npos);
  std::string many;
  // With Host, Connection and Content-Length these make 33 headers, over the limit of 20. The
  // X-Big request after it has only 4, so there it is the size of 40000 bytes that is refused.
  for (int i = 0; i < 30; ++i) many += "X-H" + std::to_string(i) + ": v\r\n";
  EXPECT_NE(rig.exchange(request("/echo", many)).find("HTTP/1.1 431"), std::string::npos);
  EXPECT_NE(rig.exchange(request("/echo", "X-Big: " + std::string(40000, 'a') + "\r\n")).find("HTTP/1.1 431"),
            std::string::npos);
  EXPECT_NE(rig.exchange("\x01\x02 nonsense\r\n\r\n").find("HTTP/1.1 400"), std::string::npos);
  EXPECT_NE(rig.exchange(request("/nothing-here")).find("HTTP/1.1 404"), std::string::npos);
  // Still serving after all of that.
  EXPECT_NE(rig.exchange(request("/echo", "", "ok")).find("got 2"), std::string::npos);
}

TEST(HttpServer, StreamsChunksAndSurvivesPeersThatLeave) {
  ServerRig rig;
  auto res = rig.exchange("GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_NE(res.find("Transfer-Encoding: chunked"), std::string::npos);
  // Each write becomes a chunk of its own, led by its length in hex: 5 for "hello", 6 for " world"
  // with its space. end() adds the closing chunk of length 0.
  EXPECT_NE(res.find("5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"), std::string::npos) << res;
  // Each round reads the one chunk and then drops the connection in the middle of the stream. The
  // echo afterwards shows that the server got over all five.
  for (int i = 0; i < 5; ++i) {
    auto partial = rig.exchange("GET /hang HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "\r\nx\r\n");
    EXPECT_NE(partial.find("1\r\nx\r\n"), std::string::npos);
  }
  EXPECT_NE(rig.exchange(request("/echo", "", "ok")).find("got 2"), std::string::npos);
}

TEST(HttpHelpers, LoopbackNamesAndPercentDecoding) {
  // Any 127.x.x.x address is loopback, and the port plays no part. The two names after it fail for
  // a foreign ending and for a missing bracket.
  EXPECT_TRUE(http::is_loopback_host("127.0.0.2:99"));
  EXPECT_FALSE(http::is_loopback_host("localhost.evil.example"));
  EXPECT_FALSE(http::is_loopback_host("[::1"));
  // The second argument makes "+" a space, as in form data; %2F becomes a slash.
  EXPECT_EQ(http::percent_decode("a%2Fb+c", true), "a/b c");
  // An escape cut short fails the whole decoding. So does %00 below, which is well formed but
  // stands for a zero byte.
  EXPECT_FALSE(http::percent_decode("%4"));
  EXPECT_FALSE(http::percent_decode("%00"));
}
