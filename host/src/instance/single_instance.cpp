/*
 * Decides whether this process becomes the first instance or passes its arguments to the one
 * already running, and defines the messages the two exchange. acquire tries InstanceServer::take
 * first; a null server from it leads to hand_over, which connects as a client, sends one frame and
 * reads one back. On the other side, the server's loop passes the bytes it has gathered to
 * answer_hand_over, which decodes them, runs the handler and builds the reply.
 */
#include "instance/single_instance.hpp"

#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

namespace mb::instance {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The caller must supply at least four bytes. Going through unsigned char stops bytes from 0x80 up
// from being sign-extended; 00 00 01 02 gives 258.
std::size_t frame_size(std::string_view head) {
  const auto* b = reinterpret_cast<const unsigned char*>(head.data());
  return (std::size_t{b[0]} << 24) | (std::size_t{b[1]} << 16) | (std::size_t{b[2]} << 8) | std::size_t{b[3]};
}

// It names files and kernel objects, so it stays plain.
bool usable_identifier(std::string_view identifier) {
  // The leading dot is refused, so ".." fails here, and a slash fails the character test below.
  if (identifier.empty() || identifier.size() > 128 || identifier.front() == '.') return false;
  for (const char c : identifier) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
    if (!plain) return false;
  }
  return true;
}

// Second instance: deliver the hand-over and wait for the acknowledgement.
host::Status hand_over(const std::string& identifier, const HandOver& me) {
  // One deadline is shared by the retries, the send and both reads, instead of ten seconds for
  // each.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // The first instance may hold the lock but not listen yet; retry briefly.
  host::Result<InstanceClient> client = host::Error{"not tried"};
  while (true) {
    client = InstanceClient::connect(identifier);
    if (client || Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!client) return host::Error{"the running instance does not answer: " + client.error()};
  if (!client.value().send(encode_frame(encode_hand_over(me)), deadline)) {
    return host::Error{"could not send the hand-over"};
  }
  auto head = client.value().receive(4, deadline);
  if (!head) return host::Error{"the running instance did not acknowledge: " + head.error()};
  const std::size_t size = frame_size(head.value());
  // Checked before the body is read, because receive allocates the whole size up front.
  if (size > kMaxFrameBytes) return host::Error{"the running instance did not acknowledge: frame too large"};
  auto body = client.value().receive(size, deadline);
  if (!body) return host::Error{"the running instance did not acknowledge: " + body.error()};
  const Json doc = Json::parse(body.value(), nullptr, false);
  if (!doc.is_object() || doc.value("ok", false) != true) return host::Error{"the running instance refused"};
  return host::ok_status();
}

}  // namespace

std::string encode_frame(std::string_view payload) {
  // High byte first, to match frame_size: a 300-byte payload starts with 00 00 01 2C.
  const auto n = static_cast<std::uint32_t>(payload.size());
  std::string out;
  out.push_back(static_cast<char>((n >> 24) & 0xFF));
  out.push_back(static_cast<char>((n >> 16) & 0xFF));
  out.push_back(static_cast<char>((n >> 8) & 0xFF));
  out.push_back(static_cast<char>(n & 0xFF));
  out.append(payload);
  return out;
}

std::string encode_hand_over(const HandOver& h) {
  // Arguments and paths may hold bytes that are not UTF-8, on which a strict dump would throw.
  // With replace they arrive as U+FFFD instead.
  return Json{{"argv", h.argv}, {"cwd", h.cwd}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

host::Result<HandOver> decode_hand_over(std::string_view json) {
  const Json doc = Json::parse(json, nullptr, false);
  if (!doc.is_object()) return host::Error{"hand-over is not a JSON object"};
  HandOver h;
  const auto argv = doc.find("argv");
  if (argv == doc.end() || !argv->is_array()) return host::Error{"hand-over has no argv"};
  for (const Json& a : *argv) {
    if (!a.is_string()) return host::Error{"hand-over argv holds a non-text value"};
    h.argv.push_back(a.get<std::string>());
  }
  const auto cwd = doc.find("cwd");
  if (cwd == doc.end() || !cwd->is_string()) return host::Error{"hand-over has no cwd"};
  h.cwd = cwd->get<std::string>();
  return h;
}

std::optional<std::string> answer_hand_over(std::string_view received, const HandOverHandler& on_hand_over) {
  // No state is kept between calls: the caller passes everything received so far each time. It
  // must stop calling once it has an answer, or the handler would run again for the same frame.
  if (received.size() < 4) return std::nullopt;
  const std::size_t size = frame_size(received);
  if (size > kMaxFrameBytes) return std::string();  // close without an answer
  // A length of 10 needs 14 bytes in all; anything after them is ignored.
  if (received.size() < 4 + size) return std::nullopt;
  auto h = decode_hand_over(received.substr(4, size));
  if (!h) return encode_frame(R"({"ok":false})");
  try {
    on_hand_over(h.value());
  } catch (...) {
    // The hand-over is best effort; the second process still gets its answer.
  }
  return encode_frame(R"({"ok":true})");
}

host::Result<Outcome> SingleInstance::acquire(const std::string& identifier, const HandOver& me,
                                              HandOverHandler on_hand_over) {
  if (!usable_identifier(identifier)) return host::Error{"unusable instance identifier: " + identifier};
  auto server = InstanceServer::take(identifier, std::move(on_hand_over));
  if (!server) return host::Error{server.error()};
  // A successful result can still hold a null pointer, which means another holder has the lock.
  if (server.value()) return Outcome{std::move(server).value()};
  if (auto sent = hand_over(identifier, me); !sent) return host::Error{sent.error()};
  return Outcome{};
}

}  // namespace mb::instance
