// Fuzz entry points for every parser that reads client bytes. One source,
// built once per parser with LC_FUZZ_TARGET naming which one gets the input:
//   LC_FUZZ_HTTP        a raw HTTP request, parsed by Beast and dispatched to the Firestore routes
//   LC_FUZZ_WEBCHANNEL  a WebChannel forward-channel body (handshake, then a second POST)
//   LC_FUZZ_VALUES      a JSON document for the value, write and query parsers
//   LC_FUZZ_REQUESTS    JSON shaped like a request (known field names, values of any
//                       type) posted to runQuery, runAggregationQuery, batchGet and commit
// Whatever the input, the process must not crash or trip a sanitizer.
#include "firestore/database.hpp"
#include "common/json_text.hpp"
#include "firestore/service.hpp"
#include "webchannel/wire.hpp"
#include "json_shapes.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/beast/http.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace lc;

// The database lives as long as the process: making its schema costs more
// than most inputs. Each input still starts from an empty store and a new
// service with no channel sessions, so a crash never depends on the inputs
// before it (a session left open would also slow every later commit).
struct World {
  firestore::Store* store = nullptr;
  std::unique_ptr<firestore::Database> db;
  World() {
    auto opened = firestore::Store::open("");
    store = opened->get();
    db = std::make_unique<firestore::Database>(std::move(*opened), nullptr);
  }
};

World& world() {
  static World w;
  return w;
}

// What one input may touch; torn down (sessions closed) and the store
// emptied before the next.
struct Round {
  boost::asio::io_context io;
  firestore::FirestoreService service{io, *world().db, nullptr};
  const int64_t committed_before = world().store->last_commit_time();
  // Emptying an empty table still costs SQLite a page; skip it when nothing was committed.
  ~Round() {
    if (world().store->last_commit_time() != committed_before) (void)world().store->clear_all();
  }
};

Round* current_round = nullptr;

void dispatch(const http::Request& r) {
  auto& w = *current_round;
  for (auto& route : w.service.routes(true)) {
    if (auto reply = route(r)) {
      if (auto* s = std::get_if<http::StreamingResponse>(&*reply)) {
        struct NullSink : http::StreamSink {
          bool done = false;
          void write(std::string) override {}
          void end() override { done = true; }
          bool closed() const override { return done; }
        };
        if (s->start) s->start(std::make_shared<NullSink>());
      }
      break;
    }
  }
  w.io.poll();
}

[[maybe_unused]] void fuzz_http(std::string_view bytes) {
  namespace bhttp = boost::beast::http;
  bhttp::request_parser<bhttp::string_body> parser;
  parser.body_limit(1 << 20);
  parser.eager(true);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
  if (ec || !parser.is_done()) return;
  auto msg = parser.release();
  http::Request r;
  r.method = std::string(msg.method_string());
  std::string_view target(msg.target().data(), msg.target().size());
  const size_t q = target.find('?');
  r.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) r.query = std::string(target.substr(q + 1));
  r.body = msg.body();
  dispatch(r);
}

[[maybe_unused]] void fuzz_channel(std::string_view body) {
  std::string error;
  (void)webchannel::parse_forward_body(body, error);
  for (const char* stream : {"Listen", "Write"}) {
    http::Request r{"POST", std::string("/google.firestore.v1.Firestore/") + stream + "/channel",
                    "VER=8&database=projects%2Fp%2Fdatabases%2F(default)&RID=1", {}, std::string(body), ""};
    dispatch(r);
  }
}

[[maybe_unused]] void fuzz_json(std::string_view text) {
  using namespace lc::firestore;
  auto j = parse_json(text);
  if (!j) return;
  if (auto v = normalize_value(*j)) {
    (void)compare_values(*v, *v);
    (void)dump_ascii(*v);
  }
  if (auto w = parse_write(*j)) {
    Document d;
    d.path = w->path;
    (void)apply_write(std::nullopt, *w, 1);
    (void)apply_write(d, *w, 2);
  }
  if (auto q = parse_query("projects/p/databases/(default)/documents", *j)) {
    Document d;
    d.path = "c/d";
    if (j->is_object() && j->contains("fields")) {
      if (auto f = normalize_fields(j->at("fields"))) d.fields = *f;
    }
    (void)q->run({d, d});
  }
}

[[maybe_unused]] void fuzz_shaped(std::string_view bytes) {
  fuzz::Shaper shaper(bytes);
  const std::string body = dump(shaper.value());
  for (const char* method : {"runQuery", "runAggregationQuery", "batchGet", "commit"}) {
    http::Request r{"POST", std::string("/v1/projects/p/databases/(default)/documents:") + method, "", {}, body, ""};
    dispatch(r);
  }
  fuzz_json(body);
}

}  // namespace

#define LC_FUZZ_HTTP 0
#define LC_FUZZ_WEBCHANNEL 1
#define LC_FUZZ_VALUES 2
#define LC_FUZZ_REQUESTS 3
#ifndef LC_FUZZ_TARGET
#error "define LC_FUZZ_TARGET as one of LC_FUZZ_HTTP, LC_FUZZ_WEBCHANNEL, LC_FUZZ_VALUES, LC_FUZZ_REQUESTS"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
#if LC_FUZZ_TARGET != LC_FUZZ_VALUES
  Round round;
  current_round = &round;
#endif
#if LC_FUZZ_TARGET == LC_FUZZ_HTTP
  fuzz_http(input);
#elif LC_FUZZ_TARGET == LC_FUZZ_WEBCHANNEL
  fuzz_channel(input);
#elif LC_FUZZ_TARGET == LC_FUZZ_VALUES
  fuzz_json(input);
#else
  fuzz_shaped(input);
#endif
  return 0;
}
