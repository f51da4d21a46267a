#include "app/app.hpp"

#include "app/static_files.hpp"

#include <filesystem>

namespace lc::app {

namespace fs = std::filesystem;

std::unique_ptr<App> App::start(boost::asio::io_context& io, const Options& options, Services services,
                                std::string& error) {
  std::unique_ptr<App> app(new App());
  app->options_ = options;
  std::string file;
  if (options.data_dir) {
    std::error_code ec;
    fs::create_directories(*options.data_dir, ec);
    if (ec) {
      error = "cannot create data folder " + *options.data_dir + ": " + ec.message();
      return nullptr;
    }
    file = (fs::path(*options.data_dir) / "firestore.sqlite3").string();
  }
  auto store = firestore::Store::open(file);
  if (!store) {
    error = store.status().message;
    return nullptr;
  }
  app->database_ = std::make_unique<firestore::Database>(std::move(*store), services.policy);
  app->firestore_ = std::make_unique<firestore::FirestoreService>(io, *app->database_, services.verifier);

  std::vector<http::Route> routes;
  for (auto& h : services.routes) routes.push_back(http::route_of(std::move(h)));
  for (auto& r : app->firestore_->routes()) routes.push_back(std::move(r));
  if (options.static_dir) {
    std::error_code ec;
    if (!fs::is_directory(*options.static_dir, ec)) {
      error = "static folder " + *options.static_dir + " does not exist";
      return nullptr;
    }
    auto files = std::make_shared<StaticFiles>(*options.static_dir);
    routes.push_back(http::route_of([files](const http::Request& r) { return files->handle(r); }));
  }
  app->server_ = std::make_unique<http::Server>(io, std::move(routes));
  error = app->server_->listen(options.host, options.port);
  if (!error.empty()) return nullptr;
  return app;
}

App::~App() { stop(); }

std::string App::url() const {
  const bool v6 = options_.host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + options_.host + "]" : options_.host) + ":" + std::to_string(port());
}

void App::stop() {
  if (server_) server_->stop();
  if (firestore_) firestore_->stop();
}

}  // namespace lc::app
