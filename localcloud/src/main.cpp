// localcloud: serves Firestore (and, once wired, sign-in) on a loopback port.
#include "app/app.hpp"

#include <boost/asio/signal_set.hpp>

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = lc::app::parse_options(args);
  if (parsed.options.help) {
    std::cout << lc::app::usage();
    return 0;
  }
  if (!parsed.error.empty()) {
    std::cerr << "localcloud: " << parsed.error << "\n\n" << lc::app::usage();
    return 2;
  }
  try {
    boost::asio::io_context io(1);
    std::string error;
    auto app = lc::app::App::start(io, parsed.options, {}, error);
    if (!app) {
      std::cerr << "localcloud: " << error << "\n";
      return 1;
    }
    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code&, int) {
      app->stop();
      io.stop();
    });
    std::cerr << "localcloud listening on " << app->url() << " (project " << parsed.options.project << ", "
              << (parsed.options.memory ? std::string("in memory") : "data in " + *parsed.options.data_dir) << ")"
              << std::endl;
    io.run();
    std::cerr << "localcloud stopped" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "localcloud: fatal: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
