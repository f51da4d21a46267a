/*
 * Sets SO_REUSEADDR; the acceptor must already be open and not yet bound.
 */
#include "http/listener_options.hpp"

namespace lc::http {

void set_listener_options(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& ec) {
  acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
}

}  // namespace lc::http
