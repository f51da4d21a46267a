/*
 * Ends the fake cloud from its SIGTERM handler, or has the signal ignored when stubborn.
 */
#include <signal.h>
#include <unistd.h>

#include "fake_cloud_stop.hpp"

namespace mb::test {
namespace {

void on_term(int) {
  static constexpr char kSaid[] = "fake cloud stopping\n";
  // write and _exit are allowed in a signal handler, unlike fprintf and exit; the size leaves out
  // the final zero byte.
  [[maybe_unused]] const ssize_t n = ::write(2, kSaid, sizeof kSaid - 1);
  ::_exit(0);
}

}  // namespace

void take_requests_to_stop(bool stubborn) { ::signal(SIGTERM, stubborn ? SIG_IGN : &on_term); }

void set_listener_options(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& ec) {
  acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
}

}  // namespace mb::test
