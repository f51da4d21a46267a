// Stands in for the local cloud in tests: listens on --port (0: any free
// port), announces it on stderr as the real server does, and answers
// GET /__localcloud/instance with the --instance-token it was given, until
// killed. MB_FAKE_CLOUD_ARGS, when set, names a file that gets its arguments,
// one per line. Misbehaviours for the tests:
//   --exit-at-once     ends before listening
//   --refuse           says why on stderr, then ends before listening
//   --silent           listens but never announces its port
//   --wrong-token      answers with another token
//   --no-instance      answers every request with 404
//   --announce-port P  names port P (someone else's listener) instead of its own
//   --chatty           writes 200 KiB of log lines after the announcement
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  int port = 0;
  int announce = -1;
  std::string token;
  bool silent = false, wrong_token = false, no_instance = false, chatty = false;
  if (const char* record = std::getenv("MB_FAKE_CLOUD_ARGS")) {
    std::ofstream out(record);
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
  }
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--exit-at-once") return 3;
    if (a == "--refuse") {
      std::fprintf(stderr, "fake cloud starting\nfake cloud refuses: the database file is damaged\n");
      return 4;
    }
    if (a == "--silent") silent = true;
    if (a == "--wrong-token") wrong_token = true;
    if (a == "--no-instance") no_instance = true;
    if (a == "--chatty") chatty = true;
    if (a == "--port" && has_value) port = std::atoi(argv[++i]);
    else if (a == "--announce-port" && has_value) announce = std::atoi(argv[++i]);
    else if (a == "--instance-token" && has_value) token = argv[++i];
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;  // as the real server: its old port is free again at once
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<unsigned short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return 1;
  }
  std::fprintf(stderr, "fake cloud starting\n");
  if (!silent) {
    std::fprintf(stderr, "localcloud listening on http://127.0.0.1:%d (fake)\n",
                 announce >= 0 ? announce : ntohs(addr.sin_port));
  }
  std::fflush(stderr);
  if (chatty) {
    for (int i = 0; i < 4000; ++i) std::fprintf(stderr, "log line %04d .......................................\n", i);
    std::fprintf(stderr, "chatty end\n");
    std::fflush(stderr);
  }
  for (;;) {
    const int c = ::accept(fd, nullptr, nullptr);
    if (c < 0) continue;
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192) {
      const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    std::string answer;
    if (!no_instance && request.starts_with("GET /__localcloud/instance ")) {
      const std::string body = "{\"token\":\"" + (wrong_token ? std::string("not-") + token : token) + "\"}";
      answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    } else {
      answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    [[maybe_unused]] const ssize_t sent = ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(c);
  }
}
