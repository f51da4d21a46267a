/*
 * Answers Firestore calls over plain HTTP and over WebChannel streams, both on top of one shared
 * Database. The handlers from routes return nullopt for paths that are not theirs. rest checks
 * path, method, caller and body, packs them into a RestCall and passes it to one handler, which
 * builds its complete reply first, so a failure halfway gives an error and no partial list.
 * Streams enter through channels_, which calls open_stream; the actual Listen or Write handler is
 * created only once a message has arrived and a valid database name is known.
 */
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
  // Returns false without changing the text when the element does not fit, so the caller can still
  // answer with an error. The element is serialised before the check because its size is not known
  // earlier.
  bool add(const json& element) {
    std::string text = dump(element);
    // The extra 2 bytes stand for the bracket or comma in front of the element and the closing
    // bracket that finish adds, so the finished text stays within the bound.
    if (text_.size() + text.size() + 2 > kMaxResponseBytes) return false;
    // Empty text doubles as the sign that nothing was added yet: the first element opens the array
    // and later ones are separated by commas.
    text_ += text_.empty() ? "[" : ",";
    text_ += text;
    return true;
  }
  bool empty() const { return text_.empty(); }
  // Moves the text out, so this is the last call on the object. With no elements it still gives a
  // valid empty array.
  std::string finish() { return text_.empty() ? "[]" : std::move(text_) + "]"; }

 private:
  std::string text_;
};

Status missing_query() { return Status::error(Code::InvalidArgument, "Missing structuredQuery."); }

// The database of a call on its documents: "projects/p/databases/d/documents".
Result<std::string> documents_root(const std::string& name) {
  const std::string suffix = "/documents";
  // Only the root itself is accepted. A name such as "projects/p/databases/d/documents/rooms/r1"
  // does not end in the suffix and is refused.
  if (name.ends_with(suffix)) {
    std::string database = name.substr(0, name.size() - suffix.size());
    if (valid_database_name(database)) return database;
  }
  return Status::error(Code::InvalidArgument, "Invalid database name.");
}

// The writes of a commit body, each checked to name `database`.
Result<std::vector<Write>> parse_writes(const json& body, const std::string& database) {
  std::vector<Write> writes;
  const json* listed = json_fields::find(body, "writes");
  // Absent or null writes give an empty list, not an error; any other non-array is refused.
  if (!listed || listed->is_null()) return writes;
  if (!listed->is_array()) return Status::error(Code::InvalidArgument, "Invalid writes.");
  for (const auto& w : *listed) {
    auto parsed = parse_write(w);
    if (!parsed) return parsed.status();
    // One foreign or malformed write fails the whole list, and as parsing ends before the commit
    // starts, nothing has been applied by then.
    if (parsed->database != database) return Status::error(Code::InvalidArgument, "A write names another database.");
    writes.push_back(std::move(*parsed));
  }
  return writes;
}

// The numbers one field holds across the rows a query returned.
struct NumericTotal {
  size_t count = 0;
  bool all_integers = true;  // and their sum fits in 64 bits
  // Meaningful only while all_integers is true; after an overflow it holds a wrapped value.
  int64_t integer_sum = 0;
  // Kept alongside the integer sum from the first row, so it is complete when a fraction or an
  // overflow turns up later.
  double sum = 0;
};

NumericTotal total_of(const std::vector<Document>& rows, const FieldPath& field) {
  NumericTotal total;
  for (const auto& d : rows) {
    const json* v = get_field(d.fields, field);
    // Rows where the field is missing or not a number are passed over and do not count towards the
    // average either.
    if (!v || !is_number(*v)) continue;
    ++total.count;
    total.sum += double_of(*v);
    const auto i = integer_of(*v);
    // The overflow builtin stores the sum and returns true when it did not fit. After the first
    // failure the flag stops further integer adding. For 1, 2 and 2.5 the flag ends false and the
    // double sum is 5.5.
    if (i && total.all_integers && !__builtin_add_overflow(total.integer_sum, *i, &total.integer_sum)) continue;
    total.all_integers = false;
  }
  return total;
}

// One aggregation (count, sum or avg) over the rows of a query.
Result<json> aggregate(const json& aggregation, const std::vector<Document>& rows) {
  // The kinds are tried in the order count, sum, avg. An object with none of them is looked up as
  // avg, finds no operand and is refused below.
  if (aggregation.contains("count")) return integer_value(static_cast<int64_t>(rows.size()));
  const bool sum = aggregation.contains("sum");
  const json* operand = json_fields::find(aggregation, sum ? "sum" : "avg");
  if (!operand || !operand->is_object() || !operand->contains("field"))
    return Status::error(Code::InvalidArgument, "Invalid aggregation.");
  const json* ref = json_fields::find(*operand, "field");
  auto path = ref ? json_fields::string_or(*ref, "fieldPath", "") : std::nullopt;
  if (!path) return Status::error(Code::InvalidArgument, "Invalid aggregation field.");
  auto field = parse_field_path(*path);
  if (!field) return field.status();
  const NumericTotal total = total_of(rows, *field);
  // Integers stay integers as long as their sum fits. With no numeric rows the flag is still true,
  // so the sum is the integer 0.
  if (sum) return total.all_integers ? integer_value(total.integer_sum) : double_value(total.sum);
  // An average over nothing is null, which also avoids dividing by zero.
  if (total.count == 0) return json{{"nullValue", "NULL_VALUE"}};
  // The average is a double even for integers: 1 and 2 give 1.5.
  return double_value(total.sum / static_cast<double>(total.count));
}

// Adapts a Firestore stream to a WebChannel session. The database comes from
// the channel URL or, failing that, from the first message.
class ChannelStream final : public webchannel::Stream {
 public:
  using Make = std::function<std::unique_ptr<StreamHandler>(const std::string& database)>;
  // The handler is not built here, because the database name may be unknown until the first
  // message.
  ChannelStream(std::string database, Make make, webchannel::Outbox out)
      : database_(std::move(database)), make_(std::move(make)), out_(std::move(out)) {}

  // Returns false when the message was refused or the handler reported a failure. The first
  // message serves twice: it may supply the database name, and it is then handled like the rest.
  bool deliver(std::string_view text) override {
    auto message = parse_json(text);
    if (!message) return refuse(Status::error(Code::InvalidArgument, "Invalid JSON payload."));
    // Runs until a handler exists. After that the database is fixed, and a "database" in later
    // messages has no effect at this point.
    if (!handler_) {
      // A valid name from the channel URL wins; the message is consulted only when that name is
      // missing or unusable.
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
    // The refusal is logged and sent to the client as a stream error before the false result goes
    // back to the channel.
    log_refusal("a stream message", status);
    out_(dump_ascii(stream_error(status)));
    return false;
  }

  // May hold an empty or invalid name until the first message has been accepted.
  std::string database_;
  Make make_;
  webchannel::Outbox out_;
  std::unique_ptr<StreamHandler> handler_;
};

}  // namespace

// Both callbacks given to channels_ capture this, so the service must stay at one address for as
// long as the channels can call back.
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
    // The token is checked again each time a caller is identified. A failed check is not reported
    // here; the session is then counted by peer address.
    auto auth = authenticate(it->second);
    // A successful result can come without a principal, so both are tested. The prefixes keep a
    // user id from colliding with a peer address.
    if (auth.ok() && auth.principal) return "user:" + auth.principal->uid;
  }
  return "peer:" + request.peer;
}

security::AuthResult FirestoreService::authenticate(std::string_view authorization) const {
  // Without a verifier the header is not looked at, and the same default result is returned
  // whatever was sent.
  if (!verifier_) return {};
  return verifier_->verify(authorization);
}

std::unique_ptr<webchannel::Stream> FirestoreService::open_stream(const webchannel::SessionInfo& info,
                                                                  webchannel::Outbox out) {
  const bool listen = info.stream == "Listen";
  // Only Listen and Write are known streams; for any other name there is no stream and the result
  // is null.
  if (!listen && info.stream != "Write") return nullptr;
  // Copied into a string of its own because the lambdas below outlive this call and must not refer
  // to info. A missing header leaves it empty.
  std::string authorization;
  if (auto it = info.headers.find("authorization"); it != info.headers.end()) authorization = it->second;
  // Verifies the header anew on each call instead of remembering one result, so the stream handler
  // can notice a token that is no longer accepted.
  Authenticate auth = [this, authorization] { return authenticate(authorization); };
  // Called later by ChannelStream, so everything but the service itself is captured by value. The
  // session id is passed on only to the Write stream.
  auto make = [this, listen, auth, out, sid = info.sid](const std::string& database) -> std::unique_ptr<StreamHandler> {
    Send send = out;
    if (listen) return std::make_unique<ListenStream>(db_, database, auth, send);
    return std::make_unique<WriteStream>(db_, database, auth, send, sid);
  };
  return std::make_unique<ChannelStream>(info.database, make, out);
}

// The returned handlers hold a pointer to this service, which must therefore outlive the server
// that uses them.
std::vector<http::Route> FirestoreService::routes(bool with_control) {
  std::vector<http::Route> out;
  // The control paths can clear a database and are not checked against a caller, so they exist
  // only when asked for.
  if (with_control) {
    out.push_back([this](const http::Request& r) { return control(r); });
    out.push_back([this](const http::Request& r) { return listen_count(r); });
  }
  out.push_back([this](const http::Request& r) { return rest(r); });
  out.push_back([this](const http::Request& r) -> std::optional<http::Reply> {
    // Other paths are declined with nullopt; what channels_ returns for its own prefix is passed
    // on as it is.
    if (!r.path.starts_with("/google.firestore.v1.Firestore/")) return std::nullopt;
    return channels_.handle(r);
  });
  return out;
}

std::optional<http::Reply> FirestoreService::control(const http::Request& req) {
  constexpr std::string_view prefix = "/emulator/v1/";
  // Prefix and suffix are tested on the raw path, so slashes written as escapes in those parts do
  // not match; the database name between them is decoded afterwards.
  if (!req.path.starts_with(prefix) || !req.path.ends_with("/documents")) return std::nullopt;
  auto path = http::percent_decode(req.path);
  if (!path) return rest_fail(Status::error(Code::InvalidArgument, "Malformed path."));
  // Cuts away both ends: "/emulator/v1/projects/p/databases/d/documents" leaves
  // "projects/p/databases/d".
  const std::string database = path->substr(prefix.size(), path->size() - prefix.size() - std::string("/documents").size());
  if (!valid_database_name(database)) return std::nullopt;
  // Checked after the database name, so a path that does not name a database is declined rather
  // than answered with a method error.
  if (req.method != "DELETE") return rest_fail(Status::error(Code::InvalidArgument, "Use DELETE to clear a database."));
  if (auto s = db_.clear(database); !s.ok()) return rest_fail(s);
  return http::Reply{rest_json(200, json::object())};
}

std::optional<http::Reply> FirestoreService::listen_count(const http::Request& req) {
  constexpr std::string_view prefix = "/emulator/v1/";
  constexpr std::string_view suffix = "/listens";
  if (!req.path.starts_with(prefix) || !req.path.ends_with(suffix)) return std::nullopt;
  auto path = http::percent_decode(req.path);
  // Prefix and suffix may share a slash: "/emulator/v1/listens" passes both tests with 20
  // characters where 13 + 8 = 21 are needed. Without this check the length below would wrap
  // around.
  if (!path || path->size() < prefix.size() + suffix.size()) return std::nullopt;
  const std::string database = path->substr(prefix.size(), path->size() - prefix.size() - suffix.size());
  if (!valid_database_name(database)) return std::nullopt;
  if (req.method != "GET") return rest_fail(Status::error(Code::InvalidArgument, "Use GET to count listens."));
  return http::Reply{rest_json(200, json{{"targets", db_.listen_targets(database)}})};
}

std::optional<http::Reply> FirestoreService::rest(const http::Request& req) {
  constexpr std::string_view prefix = "/v1/";
  if (!req.path.starts_with(prefix)) return std::nullopt;
  // Decoding comes before the split, so a colon written as %3A also separates the method name.
  auto decoded = http::percent_decode(req.path.substr(prefix.size()));
  if (!decoded) return rest_fail(Status::error(Code::InvalidArgument, "Malformed path."));
  if (!decoded->starts_with("projects/")) return std::nullopt;  // other services' /v1 routes
  // The last colon separates name and method: "projects/p/databases/d/documents:commit" gives the
  // documents root and "commit". A slash after it means the colon belongs to a path segment and
  // there is no method.
  const size_t colon = decoded->rfind(':');
  if (colon == std::string::npos || decoded->find('/', colon) != std::string::npos)
    return rest_fail(Status::error(Code::Unimplemented, "Only batchGet, commit, runQuery and runAggregationQuery are served."));
  const std::string method = decoded->substr(colon + 1);
  if (req.method != "POST") return rest_fail(Status::error(Code::InvalidArgument, "Use POST for " + method + "."));

  // The caller is checked before the body is parsed, so a rejected token costs no parsing. A
  // missing header is passed on as an empty string.
  auto auth = authenticate(req.header("Authorization").value_or(""));
  if (!auth.ok()) return rest_fail(Status::error(Code::Unauthenticated, auth.error));
  auto body = parse_json(req.body);
  if (!body || !body->is_object()) return rest_fail(Status::error(Code::InvalidArgument, "Invalid JSON payload."));

  // Principal and body are moved into the call, so auth and body must not be used below this line.
  const RestCall call{decoded->substr(0, colon), std::move(auth.principal), std::move(*body)};
  if (method == "batchGet") return batch_get(call);
  if (method == "commit") return commit(call);
  if (method == "runQuery") return run_query(call);
  if (method == "runAggregationQuery") return run_aggregation_query(call);
  // The name comes from the request, so at most 60 characters of it are repeated in the error.
  return rest_fail(Status::error(Code::Unimplemented, "Unknown method: " + method.substr(0, 60)));
}

http::Reply FirestoreService::batch_get(const RestCall& call) {
  auto database = documents_root(call.name);
  if (!database) return rest_fail(database.status());
  auto names = call.body.find("documents");
  // The bound of 1000 applies to the names as sent, before repeated ones are dropped.
  if (names == call.body.end() || !names->is_array() || names->size() > 1000)
    return rest_fail(Status::error(Code::InvalidArgument, "batchGet needs a list of document names."));
  // Taken once, before the first read, so that all entries of the reply carry the same time.
  const std::string read_time = format_timestamp(db_.read_time());
  ResponseArray out;
  std::set<std::string> seen;
  for (const auto& n : *names) {
    if (!n.is_string()) return rest_fail(Status::error(Code::InvalidArgument, "Invalid document name."));
    // A name asked for twice is answered once.
    if (!seen.insert(n.get<std::string>()).second) continue;
    auto entry = found_or_missing(*database, n.get_ref<const std::string&>(), call.who());
    // One invalid, foreign or forbidden name fails the whole call, including entries already
    // collected.
    if (!entry) return rest_fail(entry.status());
    (*entry)["readTime"] = read_time;
    if (!out.add(*entry)) return rest_fail(too_large());
  }
  return http::Response::json(200, out.finish());
}

Result<json> FirestoreService::found_or_missing(const std::string& database, const std::string& name,
                                                const security::Principal* who) {
  auto rn = parse_document_name(name);
  if (!rn) return rn.status();
  if (rn->database != database)
    return Status::error(Code::InvalidArgument, "A document belongs to another database.");
  // The document is read before the permission check because the check takes its current fields.
  auto doc = db_.get(rn->database, rn->path);
  if (!doc) return doc.status();
  // Null tells the check that the document does not exist. Otherwise it points into doc, which
  // must stay alive until the check is done.
  const json* before = *doc ? &(*doc)->fields : nullptr;
  // Made for missing documents too, so a caller without access gets the same denial whether or not
  // the document exists.
  if (!db_.allows(who, security::Op::Get, rn->database, rn->path, before))
    return Status::error(Code::PermissionDenied, kPermissionDenied);
  if (*doc) return json{{"found", (*doc)->to_json(rn->database)}};
  return json{{"missing", name}};
}

http::Reply FirestoreService::commit(const RestCall& call) {
  auto database = documents_root(call.name);
  if (!database) return rest_fail(database.status());
  auto writes = parse_writes(call.body, *database);
  if (!writes) return rest_fail(writes.status());
  // Answered once the commit is on disk: at once when it was applied on
  // this stack, otherwise when its group's sync finishes.
  struct Answer {
    // Set when the callback ran before commit_async returned; empty means the reply is still to
    // come.
    std::optional<http::Response> now;
    std::shared_ptr<http::ResponsePromise> later = std::make_shared<http::ResponsePromise>();
    // Tells the callback which way to deliver: false stores the response in now, true fulfils the
    // promise.
    bool deferred = false;
  };
  auto answer = std::make_shared<Answer>();
  // The callback holds the shared Answer by value, as it may run after this function has returned
  // and its locals are gone.
  db_.commit_async(std::move(*writes), call.principal, [answer](Result<CommitResult> result) {
    http::Response r = result ? rest_json(200, {{"commitTime", format_timestamp(result->commit_us)},
                                                {"writeResults", result->write_results}})
                              : rest_fail(result.status());
    if (answer->deferred) answer->later->fulfil(std::move(r));
    else answer->now = std::move(r);
  });
  // Checking now and then setting deferred takes no lock, so the callback must not run on another
  // thread between the two steps.
  if (answer->now) return std::move(*answer->now);
  answer->deferred = true;
  return http::DeferredResponse{answer->later};
}

http::Reply FirestoreService::run_query(const RestCall& call) {
  const json* structured = json_fields::find(call.body, "structuredQuery");
  if (!structured) return rest_fail(missing_query());
  // Parsing, the permission check and the read all happen in query_documents, which the
  // aggregation call shares.
  auto answer = query_documents(call, *structured);
  if (!answer) return rest_fail(answer.status());
  ResponseArray out;
  for (const auto& d : answer->rows) {
    if (!out.add({{"document", d.to_json(answer->database)}, {"readTime", answer->read_time}}))
      return rest_fail(too_large());
  }
  // An empty result is still answered with one element that carries only the read time, so the
  // client learns when the query was evaluated.
  if (out.empty()) out.add({{"readTime", answer->read_time}});
  return http::Response::json(200, out.finish());
}

http::Reply FirestoreService::run_aggregation_query(const RestCall& call) {
  const json* request = json_fields::find(call.body, "structuredAggregationQuery");
  const json* structured = request ? json_fields::find(*request, "structuredQuery") : nullptr;
  const json* asked = request ? json_fields::find(*request, "aggregations") : nullptr;
  // Missing or non-array aggregations become an empty list, which leads to an empty
  // aggregateFields object in the reply.
  const json aggregations = asked && asked->is_array() ? *asked : json::array();
  if (!structured) return rest_fail(missing_query());
  // Checked before the query runs, so an oversized request costs no read.
  if (aggregations.size() > kMaxAggregations)
    return rest_fail(Status::error(Code::InvalidArgument,
                                   "The query asks for more than the maximum number of aggregations (5)."));
  auto answer = query_documents(call, *structured);
  if (!answer) return rest_fail(answer.status());
  json fields = json::object();
  for (const auto& a : aggregations) {
    // The alias becomes the key of the result, so it has to be a string. This is checked per
    // aggregation, after the rows were read.
    if (!a.is_object() || !a.contains("alias") || !a.at("alias").is_string())
      return rest_fail(Status::error(Code::InvalidArgument, "Invalid aggregation."));
    auto value = aggregate(a, answer->rows);
    if (!value) return rest_fail(value.status());
    // When two aggregations share an alias, the later value replaces the earlier one.
    fields[a.at("alias").get<std::string>()] = std::move(*value);
  }
  // The reply is an array with a single element, in the same outer shape that run_query gives.
  return rest_json(200, json::array({{{"result", {{"aggregateFields", fields}}}, {"readTime", answer->read_time}}}));
}

Result<FirestoreService::QueryAnswer> FirestoreService::query_documents(const RestCall& call, const json& structured) {
  auto query = parse_query(call.name, structured);
  if (!query) return query.status();
  // Permission is decided once for the query as a whole, before any row is read; the rows are not
  // checked one by one afterwards. The parsed query is passed along so that its filters and limit
  // can be taken into account.
  if (!db_.allows(call.who(), security::Op::List, query->database, query->collection_path(), nullptr, &*query))
    return Status::error(Code::PermissionDenied, kPermissionDenied);
  auto rows = db_.run_query(*query);
  if (!rows) return rows.status();
  // The database name is returned too, because run_query needs it to write the full document
  // names. The read time is taken after the rows have been fetched.
  return QueryAnswer{query->database, std::move(*rows), format_timestamp(db_.read_time())};
}

}  // namespace lc::firestore
