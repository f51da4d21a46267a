#include "firestore/service.hpp"

#include "common/json_fields.hpp"
#include "common/json_text.hpp"
#include "firestore/streams.hpp"
#include "http/url.hpp"

#include <set>

namespace lc::firestore {

using nlohmann::json;

namespace {

http::Response rest_json(int status, const json& body) { return http::Response::json(status, dump(body)); }
http::Response rest_fail(const Status& s) { return rest_json(http_status(s.code), rest_error(s)); }

// Largest answer a unary call builds; past it the call fails instead of
// holding the event loop and memory for an unbounded reply.
constexpr size_t kMaxResponseBytes = 16 * 1024 * 1024;

// Aggregations one aggregation query may ask for, as the service allows.
constexpr size_t kMaxAggregations = 5;

Status too_large() {
  return Status::error(Code::ResourceExhausted,
                       "The response would exceed 16 MiB; ask for fewer documents or add a limit.");
}

// A JSON array written element by element, refusing to grow past the bound.
class ResponseArray {
 public:
  bool add(const json& element) {
    std::string text = dump(element);
    if (text_.size() + text.size() + 2 > kMaxResponseBytes) return false;
    text_ += text_.empty() ? "[" : ",";
    text_ += text;
    return true;
  }
  bool empty() const { return text_.empty(); }
  std::string finish() { return text_.empty() ? "[]" : std::move(text_) + "]"; }

 private:
  std::string text_;
};

// Adapts a Firestore stream to a WebChannel session. The database comes from
// the channel URL or, failing that, from the first message.
class ChannelStream final : public webchannel::Stream {
 public:
  using Make = std::function<std::unique_ptr<StreamHandler>(const std::string& database)>;
  ChannelStream(std::string database, Make make, webchannel::Outbox out)
      : database_(std::move(database)), make_(std::move(make)), out_(std::move(out)) {}

  bool deliver(std::string_view text) override {
    auto message = parse_json(text);
    if (!message) return refuse(Status::error(Code::InvalidArgument, "Invalid JSON payload."));
    if (!handler_) {
      if (!valid_database_name(database_) && message->is_object() && message->contains("database") &&
          message->at("database").is_string())
        database_ = message->at("database").get<std::string>();
      if (!valid_database_name(database_))
        return refuse(Status::error(Code::InvalidArgument, "Missing or invalid database name."));
      handler_ = make_(database_);
    }
    return handler_->handle(*message).ok();
  }

 private:
  bool refuse(const Status& status) {
    log_refusal("a stream message", status);
    out_(dump_ascii(stream_error(status)));
    return false;
  }

  std::string database_;
  Make make_;
  webchannel::Outbox out_;
  std::unique_ptr<StreamHandler> handler_;
};

}  // namespace

FirestoreService::FirestoreService(boost::asio::io_context& io, Database& db,
                                   std::shared_ptr<security::TokenVerifier> verifier,
                                   webchannel::ChannelOptions channel_options)
    : db_(db),
      verifier_(std::move(verifier)),
      channels_(
          io,
          [this](const webchannel::SessionInfo& info, webchannel::Outbox out) {
            return open_stream(info, std::move(out));
          },
          channel_options,
          [this](const webchannel::SessionInfo& info, const http::Request& request) {
            return caller_of(info, request);
          }) {}

std::string FirestoreService::caller_of(const webchannel::SessionInfo& info, const http::Request& request) const {
  // A signed-in user's sessions count against the user, so that sessions
  // opened by anonymous callers on the same address cannot crowd them out.
  if (auto it = info.headers.find("authorization"); it != info.headers.end()) {
    auto auth = authenticate(it->second);
    if (auth.ok() && auth.principal) return "user:" + auth.principal->uid;
  }
  return "peer:" + request.peer;
}

security::AuthResult FirestoreService::authenticate(std::string_view authorization) const {
  if (!verifier_) return {};
  return verifier_->verify(authorization);
}

std::unique_ptr<webchannel::Stream> FirestoreService::open_stream(const webchannel::SessionInfo& info,
                                                                  webchannel::Outbox out) {
  const bool listen = info.stream == "Listen";
  if (!listen && info.stream != "Write") return nullptr;
  std::string authorization;
  if (auto it = info.headers.find("authorization"); it != info.headers.end()) authorization = it->second;
  Authenticate auth = [this, authorization] { return authenticate(authorization); };
  auto make = [this, listen, auth, out, sid = info.sid](const std::string& database) -> std::unique_ptr<StreamHandler> {
    Send send = out;
    if (listen) return std::make_unique<ListenStream>(db_, database, auth, send);
    return std::make_unique<WriteStream>(db_, database, auth, send, sid);
  };
  return std::make_unique<ChannelStream>(info.database, make, out);
}

std::vector<http::Route> FirestoreService::routes(bool with_control) {
  std::vector<http::Route> out;
  if (with_control) out.push_back([this](const http::Request& r) { return control(r); });
  out.push_back([this](const http::Request& r) { return rest(r); });
  out.push_back([this](const http::Request& r) -> std::optional<http::Reply> {
    if (!r.path.starts_with("/google.firestore.v1.Firestore/")) return std::nullopt;
    return channels_.handle(r);
  });
  return out;
}

std::optional<http::Reply> FirestoreService::control(const http::Request& req) {
  constexpr std::string_view prefix = "/emulator/v1/";
  if (!req.path.starts_with(prefix) || !req.path.ends_with("/documents")) return std::nullopt;
  auto path = http::percent_decode(req.path);
  if (!path) return rest_fail(Status::error(Code::InvalidArgument, "Malformed path."));
  const std::string database = path->substr(prefix.size(), path->size() - prefix.size() - std::string("/documents").size());
  if (!valid_database_name(database)) return std::nullopt;
  if (req.method != "DELETE") return rest_fail(Status::error(Code::InvalidArgument, "Use DELETE to clear a database."));
  if (auto s = db_.clear(database); !s.ok()) return rest_fail(s);
  return http::Reply{rest_json(200, json::object())};
}

std::optional<http::Reply> FirestoreService::rest(const http::Request& req) {
  constexpr std::string_view prefix = "/v1/";
  if (!req.path.starts_with(prefix)) return std::nullopt;
  auto decoded = http::percent_decode(req.path.substr(prefix.size()));
  if (!decoded) return rest_fail(Status::error(Code::InvalidArgument, "Malformed path."));
  if (!decoded->starts_with("projects/")) return std::nullopt;  // other services' /v1 routes
  const size_t colon = decoded->rfind(':');
  if (colon == std::string::npos || decoded->find('/', colon) != std::string::npos)
    return rest_fail(Status::error(Code::Unimplemented, "Only batchGet, commit, runQuery and runAggregationQuery are served."));
  const std::string name = decoded->substr(0, colon);
  const std::string method = decoded->substr(colon + 1);
  if (req.method != "POST") return rest_fail(Status::error(Code::InvalidArgument, "Use POST for " + method + "."));

  auto auth = authenticate(req.header("Authorization").value_or(""));
  if (!auth.ok()) return rest_fail(Status::error(Code::Unauthenticated, auth.error));
  const security::Principal* who = auth.principal ? &*auth.principal : nullptr;

  auto body = parse_json(req.body);
  if (!body || !body->is_object()) return rest_fail(Status::error(Code::InvalidArgument, "Invalid JSON payload."));

  auto documents_root = [&]() -> std::optional<std::string> {
    const std::string suffix = "/documents";
    if (!name.ends_with(suffix)) return std::nullopt;
    std::string db = name.substr(0, name.size() - suffix.size());
    if (!valid_database_name(db)) return std::nullopt;
    return db;
  };

  if (method == "batchGet") {
    auto database = documents_root();
    if (!database) return rest_fail(Status::error(Code::InvalidArgument, "Invalid database name."));
    auto names = body->find("documents");
    if (names == body->end() || !names->is_array() || names->size() > 1000)
      return rest_fail(Status::error(Code::InvalidArgument, "batchGet needs a list of document names."));
    const int64_t read_us = db_.read_time();
    ResponseArray out;
    std::set<std::string> seen;
    for (const auto& n : *names) {
      if (!n.is_string()) return rest_fail(Status::error(Code::InvalidArgument, "Invalid document name."));
      // A name asked for twice is answered once.
      if (!seen.insert(n.get<std::string>()).second) continue;
      auto rn = parse_document_name(n.get_ref<const std::string&>());
      if (!rn) return rest_fail(rn.status());
      if (rn->database != *database)
        return rest_fail(Status::error(Code::InvalidArgument, "A document belongs to another database."));
      auto doc = db_.get(rn->database, rn->path);
      if (!doc) return rest_fail(doc.status());
      const json* before = *doc ? &(*doc)->fields : nullptr;
      if (!db_.allows(who, security::Op::Get, rn->database, rn->path, before))
        return rest_fail(Status::error(Code::PermissionDenied, kPermissionDenied));
      const bool fits = *doc ? out.add({{"found", (*doc)->to_json(rn->database)}, {"readTime", format_timestamp(read_us)}})
                             : out.add({{"missing", n}, {"readTime", format_timestamp(read_us)}});
      if (!fits) return rest_fail(too_large());
    }
    return http::Reply{http::Response::json(200, out.finish())};
  }
  if (method == "commit") {
    auto database = documents_root();
    if (!database) return rest_fail(Status::error(Code::InvalidArgument, "Invalid database name."));
    std::vector<Write> writes;
    if (auto ws = body->find("writes"); ws != body->end() && !ws->is_null()) {
      if (!ws->is_array()) return rest_fail(Status::error(Code::InvalidArgument, "Invalid writes."));
      for (const auto& w : *ws) {
        auto parsed = parse_write(w);
        if (!parsed) return rest_fail(parsed.status());
        if (parsed->database != *database)
          return rest_fail(Status::error(Code::InvalidArgument, "A write names another database."));
        writes.push_back(std::move(*parsed));
      }
    }
    // Answered once the commit is on disk: at once when it was applied on
    // this stack, otherwise when its group's sync finishes.
    struct Answer {
      std::optional<http::Response> now;
      std::shared_ptr<http::ResponsePromise> later = std::make_shared<http::ResponsePromise>();
      bool deferred = false;
    };
    auto answer = std::make_shared<Answer>();
    db_.commit_async(std::move(writes), auth.principal, [answer](Result<CommitResult> result) {
      http::Response r = result ? rest_json(200, {{"commitTime", format_timestamp(result->commit_us)},
                                                  {"writeResults", result->write_results}})
                                : rest_fail(result.status());
      if (answer->deferred) answer->later->fulfil(std::move(r));
      else answer->now = std::move(r);
    });
    if (answer->now) return http::Reply{std::move(*answer->now)};
    answer->deferred = true;
    return http::Reply{http::DeferredResponse{answer->later}};
  }
  if (method == "runQuery" || method == "runAggregationQuery") {
    const json* structured = nullptr;
    json aggregations = json::array();
    if (method == "runQuery") {
      auto it = body->find("structuredQuery");
      if (it != body->end()) structured = &*it;
    } else {
      auto it = body->find("structuredAggregationQuery");
      if (it != body->end() && it->is_object()) {
        if (auto q = it->find("structuredQuery"); q != it->end()) structured = &*q;
        if (auto a = it->find("aggregations"); a != it->end() && a->is_array()) aggregations = *a;
      }
    }
    if (!structured) return rest_fail(Status::error(Code::InvalidArgument, "Missing structuredQuery."));
    if (aggregations.size() > kMaxAggregations)
      return rest_fail(Status::error(Code::InvalidArgument,
                                     "The query asks for more than the maximum number of aggregations (5)."));
    auto query = parse_query(name, *structured);
    if (!query) return rest_fail(query.status());
    if (!db_.allows(who, security::Op::List, query->database, query->collection_path(), nullptr, &*query))
      return rest_fail(Status::error(Code::PermissionDenied, kPermissionDenied));
    auto rows = db_.run_query(*query);
    if (!rows) return rest_fail(rows.status());
    const std::string read_time = format_timestamp(db_.read_time());
    if (method == "runQuery") {
      ResponseArray out;
      for (const auto& d : *rows) {
        if (!out.add({{"document", d.to_json(query->database)}, {"readTime", read_time}}))
          return rest_fail(too_large());
      }
      if (out.empty()) out.add({{"readTime", read_time}});
      return http::Reply{http::Response::json(200, out.finish())};
    }
    json fields = json::object();
    for (const auto& a : aggregations) {
      if (!a.is_object() || !a.contains("alias") || !a.at("alias").is_string())
        return rest_fail(Status::error(Code::InvalidArgument, "Invalid aggregation."));
      const std::string alias = a.at("alias").get<std::string>();
      if (a.contains("count")) {
        fields[alias] = integer_value(static_cast<int64_t>(rows->size()));
        continue;
      }
      const bool sum = a.contains("sum");
      const json& spec = sum ? a.at("sum") : a.value("avg", json());
      if (!spec.is_object() || !spec.contains("field"))
        return rest_fail(Status::error(Code::InvalidArgument, "Invalid aggregation."));
      const auto* ref = json_fields::find(spec, "field");
      auto path = ref ? json_fields::string_or(*ref, "fieldPath", "") : std::nullopt;
      if (!path) return rest_fail(Status::error(Code::InvalidArgument, "Invalid aggregation field."));
      auto field = parse_field_path(*path);
      if (!field) return rest_fail(field.status());
      json total = integer_value(0);
      size_t n = 0;
      bool all_int = true;
      double dsum = 0;
      int64_t isum = 0;
      for (const auto& d : *rows) {
        const json* v = get_field(d.fields, *field);
        if (!v || !is_number(*v)) continue;
        ++n;
        dsum += double_of(*v);
        if (auto i = integer_of(*v); i && all_int && !__builtin_add_overflow(isum, *i, &isum)) continue;
        all_int = false;
      }
      if (sum) fields[alias] = all_int ? integer_value(isum) : double_value(dsum);
      else fields[alias] = n ? double_value(dsum / static_cast<double>(n)) : json{{"nullValue", "NULL_VALUE"}};
      (void)total;
    }
    return http::Reply{rest_json(200, json::array({{{"result", {{"aggregateFields", fields}}}, {"readTime", read_time}}}))};
  }
  return rest_fail(Status::error(Code::Unimplemented, "Unknown method: " + method.substr(0, 60)));
}

}  // namespace lc::firestore
