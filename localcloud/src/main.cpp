// localcloud: serves Firestore and sign-in on a loopback port.
#include "app/app.hpp"
#include "app/backup.hpp"
#include "app/stdin_watch.hpp"
#include "auth/services.hpp"
#include "http/descriptor_limit.hpp"
#include "http/server.hpp"
#include "shared/command_line.hpp"
#include "shared/path_text.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include <cstdio>
#include <filesystem>
#include <future>
#include <system_error>
#include <iostream>

int main(int argc, char** argv) {
  std::vector<std::string> args = mb::command_line_arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());  // the program's own name
  lc::auth::AuthOptions auth_options;
  const auto auth_flags = lc::auth::takeAuthFlags(args, auth_options);
  const std::string help = lc::app::usage() + "\nSign-in and access options:\n" + lc::auth::authFlagsHelp();
  auto parsed = lc::app::parse_options(args);
  // Help wins over a bad option: it goes to stdout and exits 0 before any error is looked at.
  if (parsed.options.help) {
    std::cout << help;
    return 0;
  }
  // A general parsing error is kept when there is one; a sign-in flag error shows only when the
  // rest parsed.
  if (parsed.error.empty()) parsed.error = auth_flags.error();
  if (!parsed.error.empty()) {
    std::cerr << "localcloud: " << parsed.error << "\n\n" << help;
    // Exit code 2 marks a refused command line or address; the later failures return 1.
    return 2;
  }
  // Tests that run without access rules also get the reset endpoint.
  if (auth_options.openAccess) parsed.options.allow_reset = true;
  if (!lc::http::is_loopback_address(parsed.options.host == "localhost" ? "127.0.0.1" : parsed.options.host)) {
    // Each unmet need adds its own text, so one refused start lists them all; if this stays empty,
    // startup goes on.
    std::string missing;
    if (parsed.options.public_names.empty()) missing += "  --public-name NAME  the host name clients use to reach this machine\n";
    if (!auth_options.accountPasswords) missing += "  --account-passwords  every account signs in with its own password\n";
    if (!parsed.options.tls_cert)
      missing += "  --tls-cert FILE --tls-key FILE  TLS, so passwords and tokens never cross the network in the clear\n";
    if (auth_options.openAccess || parsed.options.allow_reset)
      missing += "  (and drop --open-access / --allow-reset, which are for local tests only)\n";
    if (!missing.empty()) {
      std::cerr << "localcloud: refusing to listen on " << parsed.options.host
                << ": anyone on the network could reach it. Binding beyond loopback needs:\n"
                << missing;
      return 2;
    }
  }
  // Backup and restore end the process before either store or the listener opens. Backup wins when
  // both files are given. Both dereference data_dir, so it must be set by now.
  if (parsed.options.backup_file || parsed.options.restore_file) {
    const bool backup = parsed.options.backup_file.has_value();
    const auto copied =
        backup ? lc::app::backup_data_folder(*parsed.options.data_dir, *parsed.options.backup_file)
               : lc::app::restore_data_folder(*parsed.options.restore_file, *parsed.options.data_dir);
    if (!copied) {
      std::cerr << "localcloud: " << (backup ? "backup" : "restore") << " failed: " << copied.error() << "\n";
      return 1;
    }
    std::cerr << "localcloud: " << (backup ? "backed up " + *parsed.options.data_dir + " into " + *parsed.options.backup_file
                                           : "restored " + *parsed.options.restore_file + " into " + *parsed.options.data_dir)
              << std::endl;
    return 0;
  }
  lc::http::raise_descriptor_limit();
  auth_options.projectId = parsed.options.project;
  if (parsed.options.data_dir) {
    // The error_code form keeps a failed create from throwing here, outside the try block that
    // reports exceptions.
    std::error_code ec;
    std::filesystem::create_directories(mb::path_from_utf8(*parsed.options.data_dir), ec);
    auth_options.dataDir = *parsed.options.data_dir;
    // Before either store opens: a damaged file is refused as found.
    if (const auto checked = lc::app::check_data_folder(*parsed.options.data_dir); !checked) {
      std::cerr << "localcloud: refusing to start: " << checked.error() << "\n";
      return 1;
    }
  }
  // The two stores are separate files: a new folder's syncs for both run
  // side by side, not one after the other.
  auto open_store = [&options = parsed.options] { return lc::app::open_store(options); };
  // In memory there is nothing to wait for; without a thread to spare it opens in turn.
  decltype(std::async(open_store)) opening_store = std::async(std::launch::deferred, open_store);
  try {
    // std::async throws before the assignment when it cannot start a thread, so the deferred task
    // survives and the empty catch loses nothing.
    if (parsed.options.data_dir) opening_store = std::async(std::launch::async, open_store);
  } catch (const std::system_error&) {
  }
  auto auth = lc::auth::makeAuthServices(auth_options);
  // Called before auth is tested, so the store has finished opening on either path; if both fail,
  // the sign-in error is the one reported.
  auto store = opening_store.get();
  if (!auth) {
    std::cerr << "localcloud: sign-in: " << auth.error() << "\n";
    return 1;
  }
  if (!store) {
    std::cerr << "localcloud: " << store.status().message << "\n";
    return 1;
  }
  try {
    boost::asio::io_context io(1);
    lc::app::Services services{auth->verifier, auth->policy, {auth->handle}};
    auto started = lc::app::App::start(io, parsed.options, std::move(services), std::move(*store));
    if (!started) {
      std::cerr << "localcloud: " << started.error() << "\n";
      return 1;
    }
    auto app = std::move(*started);
    // The app stops first, then io.stop() makes run() return. Both are held by reference, so they
    // must outlive whatever can call this.
    auto stop = [&] {
      app->stop();
      io.stop();
    };
    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    // The handler runs inside io.run() on this thread, not in the signal's own context.
    signals.async_wait([&](const boost::system::error_code&, int) { stop(); });
    // Declared after what it stops, so it ends first.
    std::unique_ptr<lc::app::StdinWatch> stdin_watch;
    if (parsed.options.stop_on_stdin_eof && lc::app::stdin_is_pipe()) {
      auto watch = lc::app::StdinWatch::start([&](const std::string& why) {
        std::cerr << "localcloud stopping: " << why << std::endl;
        // Posted rather than called, so the stop runs inside io.run() like the signal handler's,
        // whichever thread reports the end of input.
        boost::asio::post(io, stop);
      });
      if (!watch) {
        std::cerr << "localcloud: " << watch.error() << "\n";
        return 1;
      }
      stdin_watch = std::move(watch.value());
    }
    std::cerr << "localcloud listening on " << app->url() << " (project " << parsed.options.project << ", "
              << (parsed.options.memory ? std::string("in memory") : "data in " + *parsed.options.data_dir) << ")"
              << std::endl;
    // Blocks until stop() runs or no work is left.
    io.run();
    std::cerr << "localcloud stopped" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "localcloud: fatal: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
