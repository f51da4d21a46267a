#include "webchannel/service.hpp"

#include "common/json_text.hpp"
#include "common/random.hpp"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace lc::webchannel {

namespace net = boost::asio;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Hands one client message to the session's stream. A message that makes
// the stream throw fails that session only; the server keeps serving.
bool deliver(ChannelService::Session& session, std::string_view message);

// Session ids are bearer credentials for the session's stream.
std::string random_sid() { return random_token(16); }

http::Response text_response(int status, std::string body) {
  http::Response r = http::Response::text(status, std::move(body));
  r.headers.emplace_back("Cache-Control", "no-cache, no-store, max-age=0");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return r;
}

http::Response unknown_sid() {
  // The client looks for "Unknown SID" after the first character.
  return text_response(400, "<html><body>Unknown SID</body></html>");
}

}  // namespace

struct ChannelService::Session : std::enable_shared_from_this<Session> {
  SessionInfo info;
  std::unique_ptr<Stream> stream;
  bool failed = false;
  bool said_ignored = false;  // logged that maps after the failure go unanswered
  int64_t last_map = -1;
  std::map<int64_t, std::string> early_maps;  // arrived ahead of a gap
  int64_t next_array = 1;                     // 0 is the "c" array of the handshake
  int64_t sent_up_to = 0;                     // last array written to the current back channel
  int64_t dropped_up_to = 0;                  // arrays up to here were written and let go
  std::deque<std::pair<int64_t, std::string>> arrays;  // not yet acknowledged (oldest first)
  size_t pending_bytes = 0;
  std::shared_ptr<size_t> total_pending;  // shared by every session of the service
  bool opened = false;                    // a back channel was ever opened
  Clock::time_point created = Clock::now();
  std::shared_ptr<http::StreamSink> back;
  bool long_poll = false;
  bool flush_scheduled = false;
  Clock::time_point last_activity = Clock::now();
  Clock::time_point last_write = Clock::now();

  bool back_open() const { return back && !back->closed(); }

  void acknowledge(int64_t aid) {
    while (!arrays.empty() && arrays.front().first <= aid) {
      pending_bytes -= arrays.front().second.size();
      *total_pending -= arrays.front().second.size();
      arrays.pop_front();
    }
  }

  // A streaming back channel may stay open for hours while the client only
  // acknowledges when it happens to send something; what it was written is
  // let go at once. A client that comes back asking for older arrays is
  // told to stop and starts a new session (which re-listens from scratch).
  void drop_written() {
    dropped_up_to = std::max(dropped_up_to, sent_up_to);
    acknowledge(sent_up_to);
  }

  // Queues `[id,[message]]`.
  void enqueue(std::string_view message) {
    const int64_t id = next_array++;
    const std::string id_text = std::to_string(id);
    std::string text;
    text.reserve(message.size() + id_text.size() + 5);
    text += '[';
    text += id_text;
    text += ",[";
    text += message;
    text += "]]";
    pending_bytes += text.size();
    *total_pending += text.size();
    arrays.emplace_back(id, std::move(text));
  }

  void release() {
    *total_pending -= pending_bytes;
    pending_bytes = 0;
    arrays.clear();
  }

  // Writes every array not yet on the current back channel as one frame.
  void flush() {
    flush_scheduled = false;
    if (!back_open()) return;
    // Ids increase along the deque: start at the first array not yet written.
    auto first = std::partition_point(arrays.begin(), arrays.end(),
                                      [this](const auto& a) { return a.first <= sent_up_to; });
    if (first == arrays.end()) return;
    std::vector<std::string_view> parts;
    for (auto it = first; it != arrays.end(); ++it) parts.push_back(it->second);
    const int64_t last = arrays.back().first;
    back->write(frame_arrays(parts));
    sent_up_to = last;
    last_write = Clock::now();
    if (long_poll) {
      back->end();
      back.reset();
    } else {
      drop_written();
    }
  }
};

namespace {
bool deliver(ChannelService::Session& session, std::string_view message) {
  try {
    return session.stream->deliver(message);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "localcloud: %s stream message failed: %s\n", session.info.stream.c_str(), e.what());
    return false;
  }
}
}  // namespace

ChannelService::ChannelService(net::io_context& io, StreamFactory factory, ChannelOptions options, CallerOf caller_of)
    : io_(io),
      factory_(std::move(factory)),
      options_(options),
      caller_of_(std::move(caller_of)),
      timer_(io),
      alive_(std::make_shared<bool>(true)) {
  sweep();
}

ChannelService::~ChannelService() { stop(); }

void ChannelService::stop() {
  *alive_ = false;
  timer_.cancel();
  for (auto& [sid, s] : sessions_) {
    if (s->back_open()) s->back->end();
    s->release();
  }
  sessions_.clear();
  by_caller_.clear();
}

size_t ChannelService::session_count() const { return sessions_.size(); }

// One commit queues messages for many sessions: they are written in one
// pass, after the code that queued them has finished.
void ChannelService::schedule_flush(const std::shared_ptr<Session>& session) {
  to_flush_.push_back(session);
  if (to_flush_.size() > 1) return;
  net::post(io_, [this, alive = alive_] {
    if (!*alive) return;
    auto due = std::move(to_flush_);
    to_flush_.clear();
    for (auto& weak : due) {
      if (auto s = weak.lock()) s->flush();
    }
  });
}

void ChannelService::destroy(const std::string& sid) {
  auto it = sessions_.find(sid);
  if (it == sessions_.end()) return;
  auto session = it->second;  // keep alive while its stream unwinds
  sessions_.erase(it);
  if (auto c = by_caller_.find(session->info.caller); c != by_caller_.end()) {
    auto& sids = c->second;
    sids.erase(std::remove(sids.begin(), sids.end(), sid), sids.end());
    if (sids.empty()) by_caller_.erase(c);
  }
  if (session->back_open()) session->back->end();
  session->back.reset();
  session->stream.reset();
  session->release();
}

bool ChannelService::evict_unopened(const std::string& caller) {
  std::shared_ptr<Session> oldest;
  auto consider = [&](const std::string& sid) {
    auto it = sessions_.find(sid);
    if (it == sessions_.end() || it->second->opened) return;
    if (!oldest || it->second->created < oldest->created) oldest = it->second;
  };
  if (!caller.empty()) {
    if (auto c = by_caller_.find(caller); c != by_caller_.end()) {
      for (const auto& sid : c->second) {
        consider(sid);
        if (oldest) break;  // oldest first: the first unopened one is the oldest
      }
    }
  } else {
    for (const auto& [sid, s] : sessions_) consider(sid);
  }
  if (!oldest) return false;
  destroy(oldest->info.sid);
  return true;
}

void ChannelService::sweep() {
  const auto now = Clock::now();
  std::vector<std::string> expired;
  for (auto& [sid, s] : sessions_) {
    if (s->back_open()) {
      s->last_activity = now;
      if (now - s->last_write >= options_.keep_alive) {
        s->enqueue(R"("noop")");
        s->flush();
      }
    } else if (now - s->last_activity >= options_.session_expiry ||
               (!s->opened && now - s->created >= options_.unopened_expiry)) {
      expired.push_back(sid);
    }
  }
  for (const auto& sid : expired) destroy(sid);
  timer_.expires_after(std::min<std::chrono::milliseconds>(options_.keep_alive / 5, std::chrono::milliseconds(5000)));
  timer_.async_wait([this, alive = alive_](const boost::system::error_code& ec) {
    if (!ec && *alive) sweep();
  });
}

std::optional<http::Reply> ChannelService::handle(const http::Request& req) {
  constexpr std::string_view suffix = "/channel";
  if (req.path.size() <= suffix.size() || !req.path.ends_with(suffix)) return std::nullopt;
  const std::string before = req.path.substr(0, req.path.size() - suffix.size());
  const std::string stream = before.substr(before.rfind('/') + 1);
  if (req.method != "GET" && req.method != "POST") return text_response(405, "Method not allowed.");

  auto params = parse_params(req.query);
  if (!params) return text_response(400, "Malformed query string.");
  auto sid_it = params->find("SID");
  if (sid_it == params->end()) {
    if (req.method != "POST") return text_response(400, "A channel starts with a POST.");
    return handshake(req, *params, stream);
  }
  auto it = sessions_.find(sid_it->second);
  if (it == sessions_.end() || it->second->info.stream != stream) return unknown_sid();
  auto session = it->second;
  session->last_activity = Clock::now();
  auto type = params->find("TYPE");
  if (type != params->end() && type->second == "terminate") {
    destroy(session->info.sid);
    return text_response(200, "");
  }
  if (auto aid = int_param(*params, "AID")) session->acknowledge(*aid);
  if (req.method == "GET") return back_channel(session, *params);
  return forward(*session, req);
}

std::optional<http::Reply> ChannelService::handshake(const http::Request& req, const Params& params,
                                                     std::string stream) {
  std::string error;
  auto batch = parse_forward_body(req.body, error);
  if (!batch) return text_response(400, error);
  auto session = std::make_shared<Session>();
  session->total_pending = total_pending_;
  session->info.stream = std::move(stream);
  if (auto db = params.find("database"); db != params.end()) session->info.database = db->second;
  if (batch->headers) session->info.headers = parse_header_block(*batch->headers);
  session->info.caller = caller_of_ ? caller_of_(session->info, req) : "peer:" + req.peer;
  const auto mine = by_caller_.find(session->info.caller);
  const size_t held = mine == by_caller_.end() ? 0 : mine->second.size();
  if (held >= options_.max_sessions_per_caller && !evict_unopened(session->info.caller))
    return text_response(429, "Too many sessions.");
  if (sessions_.size() >= options_.max_sessions && !evict_unopened(""))
    return text_response(503, "Too many sessions.");
  session->info.sid = random_sid();

  std::weak_ptr<Session> weak = session;
  auto alive = alive_;
  Outbox outbox = [this, weak, alive](std::string_view message) {
    auto s = weak.lock();
    if (!s || !*alive) return;
    s->enqueue(message);
    if (s->pending_bytes > options_.max_pending_bytes || *s->total_pending > options_.max_total_pending_bytes) {
      // The client stopped reading; drop the session rather than grow without bound.
      net::post(io_, [this, sid = s->info.sid, alive] {
        if (*alive) destroy(sid);
      });
      return;
    }
    if (!s->flush_scheduled) {
      s->flush_scheduled = true;
      schedule_flush(s);
    }
  };
  session->stream = factory_(session->info, outbox);
  if (!session->stream) return std::nullopt;  // not a channel this server knows: 404
  sessions_[session->info.sid] = session;
  by_caller_[session->info.caller].push_back(session->info.sid);

  http::Response r = text_response(
      200, frame("[[0,[\"c\",\"" + session->info.sid + "\",\"\",8,12," +
                 std::to_string(options_.keep_alive.count() + options_.keep_alive.count() / 5) + "]]]"));
  r.headers.emplace_back("X-HTTP-Session-Id", "gs-" + session->info.sid);
  // The maps sent with the handshake: their answers go to the back channel.
  batch->offset = 0;
  for (size_t i = 0; i < batch->maps.size(); ++i) {
    if (session->failed) break;
    session->last_map = static_cast<int64_t>(i);
    if (!deliver(*session, batch->maps[i])) session->failed = true;
  }
  return http::Reply{std::move(r)};
}

http::Reply ChannelService::forward(Session& session, const http::Request& req) {
  std::string error;
  auto batch = parse_forward_body(req.body, error);
  if (!batch) return text_response(400, error);
  for (size_t i = 0; i < batch->maps.size(); ++i) {
    const int64_t id = batch->offset + static_cast<int64_t>(i);
    if (id <= session.last_map) continue;  // a retried POST: already applied
    if (session.early_maps.size() >= options_.max_buffered_maps) return text_response(400, "Too many maps ahead of a gap.");
    session.early_maps.emplace(id, std::move(batch->maps[i]));
  }
  auto keep = sessions_.find(session.info.sid)->second;  // the stream may fail mid-way
  while (!session.early_maps.empty() && session.early_maps.begin()->first == session.last_map + 1) {
    auto node = session.early_maps.extract(session.early_maps.begin());
    session.last_map = node.key();
    if (session.failed) {
      // The stream already answered with its error; the client opens a new one.
      if (!std::exchange(session.said_ignored, true))
        std::fprintf(stderr, "localcloud: %s stream ignores messages after its error\n", session.info.stream.c_str());
      continue;
    }
    if (!deliver(session, node.mapped())) session.failed = true;
  }
  // The answers of this request (a write's acknowledgement) go out now,
  // ahead of the listener updates the same request queued for others.
  session.flush();
  // [back channel present, last array id, bytes not yet acknowledged]
  const std::string answer = "[1," + std::to_string(session.next_array - 1) + "," +
                             std::to_string(session.pending_bytes) + "]";
  return text_response(200, frame(answer));
}

http::Reply ChannelService::back_channel(const std::shared_ptr<Session>& session, const Params& params) {
  const auto aid = int_param(params, "AID").value_or(-1);
  const bool long_poll = params.count("CI") && params.at("CI") == "1";
  http::StreamingResponse reply;
  reply.head = text_response(200, "");
  reply.start = [weak = std::weak_ptr<Session>(session), aid, long_poll,
                 alive = alive_](std::shared_ptr<http::StreamSink> sink) {
    auto s = weak.lock();
    if (!s || !*alive) {
      sink->write(frame(R"([[0,["stop"]]])"));
      sink->end();
      return;
    }
    if (aid < s->dropped_up_to) {
      // It missed arrays that are gone; only a new session can recover.
      sink->write(frame("[[" + std::to_string(s->next_array - 1) + R"(,["stop"]]])"));
      sink->end();
      return;
    }
    // The client listens only to its newest back channel.
    if (s->back_open() && s->back != sink) s->back->end();
    s->back = std::move(sink);
    s->opened = true;
    s->long_poll = long_poll;
    s->last_write = Clock::now();
    s->sent_up_to = std::max<int64_t>(aid, 0);
    const bool pending = !s->arrays.empty() && s->arrays.back().first > s->sent_up_to;
    if (!pending && !long_poll) {
      // Bytes must flow at once, or the client decides a proxy buffers the
      // stream and falls back to long polling.
      s->enqueue(R"("noop")");
    }
    s->flush();
  };
  return reply;
}

}  // namespace lc::webchannel
