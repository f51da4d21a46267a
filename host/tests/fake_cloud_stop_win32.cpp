/*
 * Ends the fake cloud once its standard input closes, which a detached thread watches for, and
 * makes its listener's address exclusive.
 */
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "fake_cloud_stop.hpp"

namespace mb::test {

void take_requests_to_stop(bool stubborn) {
  if (stubborn) return;
  std::thread([] {
    char buffer[256];
    DWORD got = 0;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // Input is thrown away; a failed read or one of 0 bytes counts as its end.
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    std::fprintf(stderr, "fake cloud stopping\n");
    std::fflush(stderr);
    std::_Exit(0);
  }).detach();
}

void set_listener_options(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& ec) {
  using exclusive_address_use = boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  acceptor.set_option(exclusive_address_use(true), ec);
}

}  // namespace mb::test
