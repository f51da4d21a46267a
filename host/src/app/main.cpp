// The host's entry: takes no arguments and reads no configuration of its
// own; everything is compiled in.
//
// Start-up order:
//  1. the application object (the toolkit);
//  2. the services: single instance (hand-over handler), notifications and
//     URL opener (both in the shell), the command dispatcher;
//  3. the configuration, built on a thread with an 8 MiB stack;
//  4. run: single-instance check, then the local cloud child (when shipped
//     beside the host), the window and its page, then the event loop.
//
// Everything the host and its children write (the web view's profile, the
// cloud's database) is private to the user: umask 077 from the start, and
// the folders tightened when they are opened.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include "app/close_guard.hpp"
#include "app/config.hpp"
#include "app/host_services.hpp"
#include "app/outside_links.hpp"
#include "assets/asset_table.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/page_scripts.hpp"
#include "cloud/class_server.hpp"
#include "cloud/cloud_keeper.hpp"
#include "cloud/local_cloud.hpp"
#include "core/identity.hpp"
#include "core/private_dir.hpp"
#include "instance/single_instance.hpp"
#include "platform/shell.hpp"
#include "platform/test_driver.hpp"
#include "runtime/worker_pool.hpp"
#include "shared/command_line.hpp"
#include "shared/path_text.hpp"

namespace {

using namespace mb;

// `message` on standard error; `shown` (the part a student can act on)
// where standard error is not seen.
[[noreturn]] void fatal(const std::string& message, const std::string& shown) {
  std::cerr << message << std::endl;
  platform::report_fatal(shown);
  std::_Exit(1);
}

[[noreturn]] void fatal(const std::string& message) { fatal(message, message); }

[[noreturn]] void fatal_run(const std::string& detail) { fatal("error while running Mossbright: " + detail, detail); }

instance::HandOver this_process(int argc, char** argv) {
  instance::HandOver me;
  me.argv = command_line_arguments(argc, argv);
  std::error_code ec;
  me.cwd = mb::utf8_from_path(std::filesystem::current_path(ec));
  return me;
}

}  // namespace

int main(int argc, char** argv) {
  host::keep_new_files_private();
  const instance::HandOver me = this_process(argc, argv);

  // 1. The application object.
  auto created = platform::create_shell(&argc, &argv);
  if (!created) fatal_run(created.error());
  platform::Shell& shell = *created.value();
  const std::string main_label(host::kMainWindow.label);

  // 2. Services. The hand-over arrives on the instance server's thread and
  // is posted to the window's loop; its arguments are not used.
  auto on_hand_over = [&shell, main_label](const instance::HandOver&) {
    shell.post([&shell, main_label] { shell.restore_and_focus(main_label); });
  };
  runtime::WorkerPool blocking_pool(4);
  app::ShellServices services(shell, blocking_pool, std::nullopt);
  bridge::Dispatcher dispatcher(services);
  // Closing the window while a focus session runs asks the student first.
  app::ShellCloseActions close_actions(shell, main_label);
  app::CloseGuard close_guard(close_actions);
  close_actions.attach(close_guard);
  services.guard_closing(close_guard);
  shell.on_close_request([&close_guard] { return close_guard.close_requested(); });

  // 3. The configuration, on a thread with a large stack.
  const assets::AssetTable table(assets::embedded_assets());
  auto config = app::build_on_large_stack([&table] { return app::build_config(table); });
  if (!config) {
    if (config.error() == "unable to create thread with 8MiB stack") fatal(config.error());
    fatal("error while building the configuration: " + config.error());
  }

  // 4. Run.
  auto instance = instance::SingleInstance::acquire(std::string(host::kIdentifier), me, on_hand_over);
  if (!instance) fatal_run(instance.error());
  if (instance.value().handed_over()) return 0;

  // The local cloud starts while the window and the web engine come up; the
  // page is loaded once it is known to listen.
  std::optional<cloud::CloudLaunch> cloud_launch;
  std::optional<cloud::LocalCloud> local_cloud;
  std::string cloud_error;
  auto class_server = cloud::class_server_of(table);
#ifdef MB_TEST_HOOKS
  // Desktop tests stand a loopback server in for the class server without
  // building another UI.
  if (const char* url = std::getenv("MB_TEST_CLASS_SERVER")) {
    class_server = cloud::class_server_from_settings(bridge::Json{{"classServerUrl", url}}.dump());
  }
#endif
  if (!class_server) {
    cloud_error = class_server.error();
  } else if (class_server.value()) {
    // A UI built for a class server: that server is the cloud; none is started here.
  } else if (const auto bundled = cloud::bundled_local_cloud()) {
    cloud_launch = cloud::CloudLaunch{.executable = *bundled,
                                      .data_dir = config.value().folders.data / "cloud",
                                      .allowed_origins = {std::string(host::kOrigin)},
                                      .log = {}};
    if (auto spawned = cloud::LocalCloud::spawn(*cloud_launch)) {
      local_cloud.emplace(std::move(spawned).value());
    } else {
      cloud_error = spawned.error();
    }
  }
#ifdef MB_TEST_HOOKS
  config.value().page_world_script = platform::console_capture_script() + config.value().page_world_script;
#endif

  shell.serve_scheme([&table](std::string_view path) { return table.serve(path); });
  shell.on_page_message([&shell, &dispatcher](const platform::PageMessage& message) {
    const bridge::Caller caller{message.window_label, message.origin, message.page};
    const std::string label = message.window_label;
    const std::uint64_t page = message.page;
    // Answers may come from any thread; the page is touched on the main loop.
    (void)dispatcher.handle(caller, message.body,
                            [&shell, label, page](std::uint64_t id, const bridge::Answer& answer) {
                              shell.post([&shell, label, page, script = bridge::settle_script(id, answer)]() mutable {
                                shell.answer_page(label, page, std::move(script));
                              });
                            });
  });
  // The top frame stays on the app; addresses elsewhere go to the browser.
  shell.on_foreign_navigation([&shell](const std::string& url) {
    (void)app::open_outside(url, [&shell](const std::string& u) { return shell.open_url(u); });
  });
  if (auto window = shell.create_window(config.value().window_setup()); !window) fatal_run(window.error());

  if (local_cloud) {
    if (auto ready = local_cloud->wait_ready(); !ready) {
      cloud_error = ready.error();
      local_cloud.reset();
    }
  }
  // The page learns where the cloud answers, or why there is none yet.
  const std::string start_url = config.value().start_url;
  auto tell_page = [&shell, &services](const std::optional<std::string>& cloud_url, const std::string& error) {
    bridge::Json host_info = bridge::Json::object();
    if (cloud_url) {
      host_info["cloudUrl"] = *cloud_url;
      services.set_oauth_base(*cloud_url);
    } else if (!error.empty()) {
      host_info["cloudError"] = error;
    }
    shell.set_host_info_script(bridge::host_info_script(host_info));
  };
  if (!cloud_error.empty()) std::cerr << "Mossbright: the local cloud did not start: " << cloud_error << std::endl;
  if (class_server && class_server.value()) {
    tell_page(class_server.value(), {});
  } else {
    tell_page(local_cloud ? std::optional(local_cloud->url()) : std::nullopt, cloud_error);
  }

  // From now on the keeper starts the cloud again whenever it ends; at a new
  // address the page is loaded again, as its address is fixed at load.
  std::optional<cloud::CloudKeeper> keeper;
  if (cloud_launch) {
    cloud::KeeperEvents events{
        .moved =
            [&shell, tell_page, start_url](const std::string& url) {
              shell.post([&shell, tell_page, start_url, url] {
                tell_page(url, {});
                shell.load(start_url);
              });
            },
        .failed = [](const std::string& why) { std::cerr << "Mossbright: the local cloud did not start: " << why << std::endl; },
    };
    keeper.emplace(*cloud_launch, std::move(local_cloud), std::move(events));
  }
  shell.load(start_url);

#ifdef MB_TEST_HOOKS
  if (auto* driver = dynamic_cast<platform::TestDriver*>(&shell)) platform::start_test_control(*driver);
#endif

  const host::Status ran = shell.run();

  // Closing the window ends the process. Pending sign-ins are abandoned, not
  // awaited: leave without unwinding the threads that still run them.
  instance.value().server.reset();
  if (keeper) keeper->stop();
  if (!ran) fatal_run(ran.error());
  std::fflush(nullptr);
  std::_Exit(0);
}
