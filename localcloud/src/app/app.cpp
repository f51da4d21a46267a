/*
 * Turns options and services into a listening server. Starting goes from the bottom up: the store
 * goes into the database, the Firestore service works on that database, and the route list goes
 * into the HTTP server, which begins to listen as the last step. A failure on the way returns an
 * error and destroys the half-built App, whose destructor calls stop, so stop has to cope with
 * parts that were never made.
 */
#include "app/app.hpp"

#include "app/static_files.hpp"
#include "common/data_files.hpp"
#include "http/descriptor_limit.hpp"

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include "shared/path_text.hpp"

#include <filesystem>
#include <fstream>

namespace lc::app {

namespace fs = std::filesystem;

// The nullopt for other paths lets the next route have the request. The token is tested before the
// method, so a server without one gives the same 404 to a POST as to a GET.
std::optional<http::Response> instance_answer(const http::Request& request,
                                              const std::optional<std::string>& token) {
  if (request.path != "/__localcloud/instance") return std::nullopt;
  if (!token) return http::Response::json(404, R"({"error":{"code":404,"message":"Not found.","status":"NOT_FOUND"}})");
  if (request.method != "GET" && request.method != "HEAD")
    return http::Response::json(405, R"({"error":{"code":405,"message":"Use GET.","status":"INVALID_ARGUMENT"}})");
  auto r = http::Response::json(200, nlohmann::json{{"token", *token}}.dump());
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

Result<Done> require_indexes(firestore::Database& database, const std::optional<std::string>& file) {
  std::string text;
  if (!file) {
    text = firestore::product_indexes_text();
  } else {
    std::ifstream in(mb::path_from_utf8(*file), std::ios::binary);
    if (!in) return fail("index file " + *file + " cannot be read");
    char chunk[8192];
    // The last read usually comes up short and sets the fail bit, so gcount decides whether bytes
    // are left. A file of 10000 bytes gives 8192, then 1808, then 0, which ends the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
      text.append(chunk, static_cast<std::size_t>(in.gcount()));
      // Tested after each chunk, so an oversized file is given up at most one chunk past the limit
      // instead of being loaded whole.
      if (text.size() > firestore::kMaxIndexFileBytes) return fail("index file " + *file + " is larger than 1 MiB");
    }
  }
  auto declared = firestore::parse_indexes(text);
  if (!declared)
    return fail("index file " + file.value_or("firebase/firestore.indexes.json (built in)") + ": " +
                declared.status().message);
  database.require_indexes(std::move(*declared));
  return Done{};
}

firestore::Result<std::unique_ptr<firestore::Store>> open_store(const Options& options) {
  if (!options.data_dir) return firestore::Store::open("");
  std::error_code ec;
  const fs::path data = mb::path_from_utf8(*options.data_dir);
  fs::create_directories(data, ec);
  if (ec) {
    return firestore::Status::error(firestore::Code::Internal,
                                    "cannot create data folder " + *options.data_dir + ": " + ec.message());
  }
  return firestore::Store::open(mb::utf8_from_path(data / data_files::kFirestoreDatabase));
}

Result<std::unique_ptr<App>> App::start(boost::asio::io_context& io, const Options& options, Services services) {
  auto store = open_store(options);
  if (!store) return fail(store.status().message);
  return start(io, options, std::move(services), std::move(*store));
}

Result<std::unique_ptr<App>> App::start(boost::asio::io_context& io, const Options& options, Services services,
                                        std::unique_ptr<firestore::Store> store) {
  std::unique_ptr<App> app(new App());
  app->options_ = options;
  app->database_ = std::make_unique<firestore::Database>(std::move(store), services.policy);
  if (options.require_indexes) {
    if (auto required = require_indexes(*app->database_, options.indexes_file); !required) return fail(required.error());
  }
  // Commits arriving together share one transaction and one sync; with a
  // data folder the sync runs beside the loop, which keeps serving.
  app->database_->use_pipeline(
      {[&io](std::function<void()> task) { boost::asio::post(io, std::move(task)); }, options.data_dir.has_value()});
  app->firestore_ = std::make_unique<firestore::FirestoreService>(io, *app->database_, services.verifier);

  std::vector<http::Route> routes;
  // The token is copied into the handler, which lives on in the server after the caller's options
  // may be gone.
  routes.push_back(http::route_of([token = options.instance_token](const http::Request& r) {
    return instance_answer(r, token);
  }));
  for (auto& h : services.routes) routes.push_back(http::route_of(std::move(h)));
  // Order matters: the instance path comes first, then the extra services, then Firestore, and
  // static files last, so a file cannot take the place of an API path.
  for (auto& r : app->firestore_->routes(options.allow_reset)) routes.push_back(std::move(r));
  if (options.static_dir) {
    std::error_code ec;
    const fs::path root = mb::path_from_utf8(*options.static_dir);
    if (!fs::is_directory(root, ec)) return fail("static folder " + *options.static_dir + " does not exist");
    auto files = std::make_shared<StaticFiles>(root);
    routes.push_back(http::route_of([files](const http::Request& r) { return files->handle(r); }));
  }
  http::ServerLimits limits;
  limits.max_connections = http::connection_budget(limits.max_connections);
  http::OriginRules origins;
  origins.allowed = options.allow_origins;
  origins.own_loopback_aliases = options.static_dir.has_value();
  origins.allow_private_network = options.allow_private_network;
  origins.any_loopback_origin = options.allow_loopback_origins;
  origins.public_names = options.public_names;
  app->server_ = std::make_unique<http::Server>(io, std::move(routes), limits, std::move(origins));
  // Set up before listen, so that no connection is accepted before TLS is ready.
  if (options.tls_cert && options.tls_key) {
    if (auto tls = app->server_->use_tls(*options.tls_cert, *options.tls_key); !tls) return fail(tls.error());
  }
  if (auto listening = app->server_->listen(options.host, options.port); !listening) return fail(listening.error());
  return app;
}

App::~App() { stop(); }

std::string App::url() const {
  const bool v6 = options_.host.find(':') != std::string::npos;
  return (server_->uses_tls() ? "https://" : "http://") + (v6 ? "[" + options_.host + "]" : options_.host) + ":" + std::to_string(port());
}

// The server stops before the service it sends requests to. This runs again from the destructor
// after an explicit stop, and the pointers are null when start failed early.
void App::stop() {
  if (server_) server_->stop();
  if (firestore_) firestore_->stop();
}

}  // namespace lc::app
