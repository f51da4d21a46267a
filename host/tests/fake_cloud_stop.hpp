// The fake cloud's platform half: how it learns it is asked to stop, and
// the listener options the real server uses.
#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace mb::test {

// How it takes a request to stop (SIGTERM, or the end of standard input on
// Windows): by saying "fake cloud stopping" on stderr and ending, or, when
// stubborn, not at all.
void take_requests_to_stop(bool stubborn);

// SO_REUSEADDR on Linux, SO_EXCLUSIVEADDRUSE on Windows, as localcloud.
void set_listener_options(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& ec);

}  // namespace mb::test
