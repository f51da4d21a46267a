// Stands in for the local cloud in tests: listens on --port (0: any free
// port), announces it on stderr as the real server does, and answers
// GET /__localcloud/instance with the --instance-token it was given, until
// asked to stop (fake_cloud_stop_posix.cpp, fake_cloud_stop_win32.cpp: SIGTERM, or
// the end of its standard input), when it says "fake cloud stopping" and
// ends. MB_FAKE_CLOUD_ARGS, when set, names a file that gets its arguments,
// one per line; MB_FAKE_CLOUD_FLAGS adds flags before them. Misbehaviours
// for the tests:
//   --exit-at-once     ends before listening
//   --refuse           says why on stderr, then ends before listening
//   --silent           listens but never announces its port
//   --wrong-token      answers with another token
//   --no-instance      answers every request with 404
//   --announce-port P  names port P (someone else's listener) instead of its own
//   --chatty           writes 200 KiB of log lines after the announcement
//   --stubborn         ignores the request to stop
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_cloud_stop.hpp"
#include "shared/command_line.hpp"

int main(int argc, char** argv) {
  namespace asio = boost::asio;
  using tcp = asio::ip::tcp;
  std::vector<std::string> given = mb::command_line_arguments(argc, argv);
  if (const char* record = std::getenv("MB_FAKE_CLOUD_ARGS")) {
    std::ofstream out(record);
    for (std::size_t i = 1; i < given.size(); ++i) out << given[i] << "\n";
  }
  std::vector<std::string> args;
  if (const char* flags = std::getenv("MB_FAKE_CLOUD_FLAGS")) {
    std::istringstream in(flags);
    for (std::string flag; in >> flag;) args.push_back(flag);
  }
  args.insert(args.end(), given.begin() + (given.empty() ? 0 : 1), given.end());

  int port = 0;
  int announce = -1;
  std::string token;
  bool silent = false, wrong_token = false, no_instance = false, chatty = false, stubborn = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--exit-at-once") return 3;
    if (a == "--refuse") {
      std::fprintf(stderr, "fake cloud starting\nfake cloud refuses: the database file is damaged\n");
      return 4;
    }
    if (a == "--silent") silent = true;
    if (a == "--wrong-token") wrong_token = true;
    if (a == "--no-instance") no_instance = true;
    if (a == "--chatty") chatty = true;
    if (a == "--stubborn") stubborn = true;
    if (a == "--port" && has_value) port = std::atoi(args[++i].c_str());
    else if (a == "--announce-port" && has_value) announce = std::atoi(args[++i].c_str());
    else if (a == "--instance-token" && has_value) token = args[++i];
  }
  mb::test::take_requests_to_stop(stubborn);

  asio::io_context io;
  tcp::acceptor acceptor(io);
  boost::system::error_code ec;
  const tcp::endpoint where(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
  acceptor.open(where.protocol(), ec);
  if (!ec) mb::test::set_listener_options(acceptor, ec);  // as the real server
  if (!ec) acceptor.bind(where, ec);
  if (!ec) acceptor.listen(8, ec);
  if (ec) return 1;
  std::fprintf(stderr, "fake cloud starting\n");
  if (!silent) {
    std::fprintf(stderr, "localcloud listening on http://127.0.0.1:%d (fake)\n",
                 announce >= 0 ? announce : acceptor.local_endpoint().port());
  }
  std::fflush(stderr);
  if (chatty) {
    for (int i = 0; i < 4000; ++i) std::fprintf(stderr, "log line %04d .......................................\n", i);
    std::fprintf(stderr, "chatty end\n");
    std::fflush(stderr);
  }
  for (;;) {
    tcp::socket c(io);
    acceptor.accept(c, ec);
    if (ec) continue;
    asio::streambuf request;
    asio::read_until(c, request, "\r\n\r\n", ec);
    const std::string head(asio::buffers_begin(request.data()), asio::buffers_end(request.data()));
    std::string answer;
    if (!no_instance && head.starts_with("GET /__localcloud/instance ")) {
      const std::string body = "{\"token\":\"" + (wrong_token ? std::string("not-") + token : token) + "\"}";
      answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    } else {
      answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    asio::write(c, asio::buffer(answer), ec);
    c.shutdown(tcp::socket::shutdown_both, ec);
  }
}
