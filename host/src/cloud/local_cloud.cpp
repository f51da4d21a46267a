/*
 * Starts the cloud process, learns its port and checks that the listener there is the process just
 * started. spawn makes a random token, hands it to the child and begins reading its standard error
 * on a thread; wait_ready waits for that thread to report a port, then asks the port for the token
 * over HTTP. Both sides meet in State, where a mutex guards the port, the end mark and the last
 * line. Every failure in wait_ready after its first check stops the child, and stopping comes
 * before joining the reader.
 */
#include "cloud/local_cloud.hpp"

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <charconv>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "core/private_dir.hpp"
#include "shared/digest.hpp"
#include "shared/path_text.hpp"

namespace mb::cloud {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kAnnouncement = "localcloud listening on http://127.0.0.1:";
constexpr std::string_view kInstancePath = "/__localcloud/instance";
constexpr std::size_t kMaxLineBytes = 4096;
// Bounds both what is read from the socket and the body the parser accepts.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

void log_to_stderr(std::string_view line) { std::cerr << line << std::endl; }

// Gives 64 hex digits for 32 bytes, two per byte: 0xA7 becomes "a7".
host::Result<std::string> random_token() {
  const auto bytes = crypto::random_bytes(32);
  if (!bytes) return host::Error{"the system's random generator failed"};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const char c : *bytes) {
    // A plain char may be signed, and a byte from 0x80 up would then give a negative index into
    // kHex.
    const auto b = static_cast<unsigned char>(c);
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 0xF]);
  }
  return token;
}

// Asks the listener on `port` for its instance token: the whole response,
// or what of it arrived by the deadline.
host::Result<std::string> fetch_instance(int port, Clock::time_point deadline) {
  namespace asio = boost::asio;
  using tcp = asio::ip::tcp;
  // Handlers below hold references to these locals, so none may be left pending when the function
  // returns.
  asio::io_context io;
  tcp::socket socket(io);
  const std::string request = "GET " + std::string(kInstancePath) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(port) + "\r\nAccept: application/json\r\nConnection: close\r\n\r\n";
  std::string answer;
  std::array<char, 4096> chunk{};
  bool connected = false;
  bool refused = false;
  // A std::function, so that the read handler can call it again for the next chunk.
  std::function<void()> read_more = [&] {
    socket.async_read_some(asio::buffer(chunk), [&](const boost::system::error_code& ec, std::size_t n) {
      answer.append(chunk.data(), n);
      // The size is tested between reads, so the answer can pass the limit by less than one chunk.
      // With Connection: close, the server ending the connection arrives here as an error and ends
      // the chain.
      if (!ec && answer.size() < kMaxAnswerBytes) read_more();
    });
  };
  socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)),
                       [&](const boost::system::error_code& ec) {
                         if (ec) {
                           refused = true;
                           return;
                         }
                         connected = true;
                         asio::async_write(socket, asio::buffer(request),
                                           [&](const boost::system::error_code& write_error, std::size_t) {
                                             if (!write_error) read_more();
                                           });
                       });
  const auto left = deadline - Clock::now();
  // Returns early once no work is left, or at the deadline with operations still pending.
  if (left > Clock::duration::zero()) io.run_for(left);
  // Whatever is still pending ends here, before the buffers it uses go.
  boost::system::error_code ignored;
  socket.close(ignored);
  // A context that ran out of work stays stopped, and run() would return at once without this. The
  // second run lets the handlers cancelled by the close finish.
  io.restart();
  io.run();
  if (refused) return host::Error{"nothing listens on port " + std::to_string(port)};
  if (!connected) return host::Error{"no answer on port " + std::to_string(port)};
  return answer;
}

}  // namespace

// Kept on the heap because the reader thread holds a plain pointer to it, which must stay valid
// when the LocalCloud is moved.
struct LocalCloud::State {
  State(runtime::ChildProcess c, std::string t, LogSink l) : child(std::move(c)), token(std::move(t)), log(std::move(l)) {}

  // Reads the child's standard error to its end: every line goes to the
  // sink; the first that names a port is noted, and so is the end.
  void read_output();

  runtime::ChildProcess child;
  const std::string token;
  const LogSink log;
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<int> port;  // from the start-up line
  bool ended = false;       // its standard error reached its end
  std::string last_line;    // what it said last before naming its port: the reason, should it end
  std::thread reader;
};

// Runs on the reader thread. Chunks need not end where lines do, so the unfinished rest waits in
// pending: "ab\ncd" passes on "ab" and keeps "cd" for the next chunk.
void LocalCloud::State::read_output() {
  auto take = [this](std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);  // a Windows program's line ending
    // Called before the lock is taken, so a slow sink does not hold up wait_ready.
    log(line);
    std::lock_guard lock(mutex);
    // From here on the port and last_line stay as they are; a later line that looks like an
    // announcement cannot change the port.
    if (port) return;
    if (!line.empty()) last_line = std::string(line);
    port = announced_port(line);
    if (port) changed.notify_all();
  };
  std::string pending;
  char chunk[4096];
  for (std::size_t n; (n = child.read_error_output(chunk, sizeof chunk)) > 0;) {
    pending.append(chunk, n);
    for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
      take(std::string_view(pending).substr(0, eol));
      pending.erase(0, eol + 1);
    }
    // Output without a newline is passed on in pieces, so pending cannot grow without bound.
    if (pending.size() > kMaxLineBytes) {
      take(pending);
      pending.clear();
    }
  }
  // The last line may lack its newline and would otherwise be lost, perhaps with the reason for
  // the end.
  if (!pending.empty()) take(pending);
  // Set only after the last line was taken, so whoever wakes on ended also sees the final
  // last_line.
  std::lock_guard lock(mutex);
  ended = true;
  changed.notify_all();
}

std::optional<std::filesystem::path> bundled_local_cloud() {
  const auto dir = runtime::executable_dir();
  if (!dir) return std::nullopt;
  const auto path = *dir / runtime::executable_name("localcloud");
  // The error code form does not throw; a file that is missing or cannot be examined counts as not
  // bundled.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

// After the fixed prefix, "4711 ready" and "4711/" give 4711, while "4711x", "0" and "70000" give
// nothing.
std::optional<int> announced_port(std::string_view line) {
  if (!line.starts_with(kAnnouncement)) return std::nullopt;
  const std::string_view rest = line.substr(kAnnouncement.size());
  int port = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), port);
  if (ec != std::errc() || end == rest.data() || port < 1 || port > 65535) return std::nullopt;
  // The end is tested first, because *end may be read only when text is left.
  if (end != rest.data() + rest.size() && (*end != ' ' && *end != '/')) return std::nullopt;
  return port;
}

bool echoes_token(std::string_view http_response, std::string_view token) {
  namespace http = boost::beast::http;
  // An empty token would be matched by an answer whose token is empty, which proves nothing.
  if (token.empty()) return false;
  http::response_parser<http::string_body> parser;
  // Without eager the parser stops after the header and needs another call for the body.
  parser.eager(true);
  parser.body_limit(kMaxAnswerBytes);
  boost::system::error_code ec;
  std::size_t used = 0;
  // put may take only part of its input, so the rest is offered again from `used`.
  while (used < http_response.size() && !parser.is_done()) {
    const std::size_t n =
        parser.put(boost::asio::const_buffer(http_response.data() + used, http_response.size() - used), ec);
    if (ec == http::error::need_more) break;
    if (ec || n == 0) return false;
    used += n;
  }
  if (!parser.is_done()) {
    if (!parser.got_some()) return false;
    // A body without a stated length ends with the connection, which this reports to the parser.
    // One that falls short of its Content-Length leaves an error in ec and is refused below.
    parser.put_eof(ec);
  }
  if (ec || !parser.is_done() || parser.get().result() != http::status::ok) return false;
  const auto doc = nlohmann::json::parse(parser.get().body(), nullptr, false);
  if (!doc.is_object()) return false;
  const auto it = doc.find("token");
  return it != doc.end() && it->is_string() && it->get_ref<const std::string&>() == token;
}

host::Result<LocalCloud> LocalCloud::start(CloudLaunch launch, std::chrono::milliseconds ready_timeout) {
  auto cloud = spawn(std::move(launch));
  if (!cloud) return cloud;
  // No stop is needed here, since a failed wait_ready has left no reader running.
  if (auto ready = cloud.value().wait_ready(ready_timeout); !ready) return host::Error{ready.error()};
  return cloud;
}

host::Result<LocalCloud> LocalCloud::spawn(CloudLaunch launch) {
  // The folder is prepared before the child exists, so a failure here leaves no process to clean
  // up.
  if (auto made = host::ensure_private_dir(launch.data_dir); !made) return host::Error{made.error()};
  auto token = random_token();
  if (!token) return host::Error{token.error()};

  // --stop-on-stdin-eof: on Windows the end of its input is the request to
  // stop (runtime::ChildProcess::stop); on Linux its input is /dev/null,
  // which the child does not watch, and SIGTERM asks instead.
  std::vector<std::string> args{"--port", std::to_string(launch.port), "--data", mb::utf8_from_path(launch.data_dir),
                                "--instance-token", token.value(), "--stop-on-stdin-eof"};
  // The flag is repeated for each origin: two origins add four arguments.
  for (const auto& origin : launch.allowed_origins) {
    args.emplace_back("--allow-origin");
    args.push_back(origin);
  }
  auto child = runtime::ChildProcess::start(launch.executable, args);
  if (!child) return host::Error{child.error()};

  // The sink is settled here, so State::log can be called without a test for empty.
  auto state = std::make_unique<State>(std::move(child).value(), std::move(token).value(),
                                       launch.log ? std::move(launch.log) : LogSink(&log_to_stderr));
  // Creating a thread can throw. The child already runs by then, so it is stopped before the error
  // is returned.
  try {
    state->reader = std::thread([s = state.get()] { s->read_output(); });
  } catch (const std::system_error& e) {
    state->child.stop();
    return host::Error{std::string("cannot read the local cloud's output: ") + e.what()};
  }
  return LocalCloud(std::move(state));
}

LocalCloud::LocalCloud(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Stops the child and joins the reader but keeps state_, so a second wait_ready finds no reader to
// wait for and returns an error. The caller must not hold the state's mutex, which the reader
// needs to finish.
host::Status LocalCloud::fail(std::string message) {
  stop();
  return host::Error{std::move(message)};
}

host::Status LocalCloud::wait_ready(std::chrono::milliseconds timeout) {
  if (!state_ || !state_->reader.joinable()) return host::Error{"the local cloud is not starting"};
  // One deadline covers both steps: if the port takes 3 of 5 seconds, 2 are left for the answer.
  const auto deadline = Clock::now() + timeout;

  // 1. The port, from the child's own start-up line.
  std::string failure;
  {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_until(lock, deadline, [this] { return state_->port.has_value() || state_->ended; });
    // Tested before ended, so a child that named its port and then ended goes on to the token
    // check, where it fails.
    if (state_->port) {
      port_ = *state_->port;
    } else if (!state_->ended) {
      failure = "the local cloud did not start listening";
    } else if (state_->last_line.empty()) {
      failure = "the local cloud ended at start";
    } else {
      // Cut to 300 bytes, as one line may be thousands long.
      failure = "the local cloud ended at start: " + state_->last_line.substr(0, 300);
    }
  }
  // The texts are built under the lock, but fail() runs after it is released, since it joins the
  // reader.
  if (!failure.empty()) return fail(std::move(failure));

  // 2. The listener there must be this child: it echoes the token.
  auto answer = fetch_instance(port_, deadline);
  if (!answer) return fail("the local cloud did not answer: " + answer.error());
  if (!echoes_token(answer.value(), state_->token)) {
    return fail("the listener on port " + std::to_string(port_) + " is not the local cloud the host started");
  }
  // The token shows who answered, not that the process still runs.
  if (!running()) return fail("the local cloud ended at start");
  return host::ok_status();
}

// The source is left with a null state_, so its destructor's stop() returns at once and the child
// lives on in the new object.
LocalCloud::LocalCloud(LocalCloud&& other) noexcept : state_(std::move(other.state_)), port_(other.port_) {}

LocalCloud::~LocalCloud() { stop(); }

runtime::ProcessId LocalCloud::process_id() const { return state_ ? state_->child.id() : -1; }

bool LocalCloud::running() const { return state_ && state_->child.running(); }

void LocalCloud::stop(std::chrono::milliseconds grace) {
  if (!state_) return;
  state_->child.stop(grace);
  // The child is gone, so its end of the pipe is closed and the reader
  // reaches the end of it.
  if (state_->reader.joinable()) state_->reader.join();
}

}  // namespace mb::cloud
