// Socket options of the listening socket, which differ by platform.
#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace lc::http {

// Linux: SO_REUSEADDR, so a restart binds while old connections linger.
// Windows: SO_EXCLUSIVEADDRUSE, since SO_REUSEADDR there would let another
// process bind the same port and take connections meant for this server.
void set_listener_options(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& ec);

}  // namespace lc::http
