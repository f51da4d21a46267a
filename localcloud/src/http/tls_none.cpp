// Builds without TLS (Windows: the desktop's own cloud listens on loopback
// only). A class server that needs TLS runs on Linux.
#include "http/connection.hpp"

namespace lc::http {

struct TlsContext {};

void Server::Impl::start_tls(tcp::socket socket) {
  boost::system::error_code ignored;
  socket.close(ignored);  // unreachable: use_tls never succeeds here
}

Result<Done> Server::use_tls(const std::string&, const std::string&) {
  return fail("TLS is not part of this build; a class server with TLS runs on Linux");
}

}  // namespace lc::http
