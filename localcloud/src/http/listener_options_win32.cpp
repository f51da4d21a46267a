/*
 * Sets SO_EXCLUSIVEADDRUSE through a hand-made Asio option type, on an acceptor that is open but
 * not yet bound.
 */
#include "http/listener_options.hpp"

#include <winsock2.h>

namespace lc::http {

void set_listener_options(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& ec) {
  using exclusive_address_use = boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  acceptor.set_option(exclusive_address_use(true), ec);
}

}  // namespace lc::http
