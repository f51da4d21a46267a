/*
 * Drives the webchannel wire format and the channel sessions carrying Firestore Listen streams,
 * all in process. A hand-built request goes to the channel service, the io_context is then run so
 * queued stream work finishes, and the answer is either a plain Response or a stream whose bytes a
 * FakeSink collects. The order within a session matters: a POST without SID is the handshake and
 * yields the id, a GET with that id opens the back channel, and AID in later requests says which
 * arrays the client already has. Most session tests share ChannelRig; those needing their own
 * options or verifier build the service themselves.
 */
#include "firestore/service.hpp"
#include "support.hpp"
#include "webchannel/service.hpp"
#include "webchannel/wire.hpp"

#include <boost/asio/io_context.hpp>

#include <set>

using namespace lc;
using namespace lc::webchannel;
using nlohmann::json;

// A frame is the payload's length in decimal, a newline, then the payload: "[1,2,0]" has 7
// characters, so it starts with "7\n".
TEST(Wire, FramesCountCharactersOfAsciiPayload) {
  EXPECT_EQ(frame("[1,2,0]"), "7\n[1,2,0]");
  EXPECT_EQ(frame(""), "0\n");
  // Arrays framed in one piece match framing their joined text.
  for (const std::vector<std::string_view>& arrays :
       {std::vector<std::string_view>{}, {"[1,[\"noop\"]]"}, {"[1,[{}]]", "[2,[\"noop\"]]", "[3,[[]]]"}}) {
    // Build the expected text the plain way. With no arrays it is "[]", so even an empty batch has
    // to frame as "2\n[]".
    std::string joined = "[";
    for (size_t i = 0; i < arrays.size(); ++i) joined += (i ? "," : "") + std::string(arrays[i]);
    joined += "]";
    EXPECT_EQ(frame_arrays(arrays), frame(joined));
  }
}

TEST(Wire, ParsesForwardBodies) {
  std::string error;
  // The headers value is a whole header block encoded as one form field: %3A is the colon and
  // %0D%0A ends each header. It stays one string in the batch until parse_header_block splits it,
  // and names are then looked up in lower case.
  auto batch = parse_forward_body(
      "headers=X-Goog-Api-Client%3Agl-js%0D%0AAuthorization%3ABearer%20tok%0D%0A&count=2&ofs=5"
      "&req0___data__=%7B%22a%22%3A1%7D&req1___data__=%7B%7D",
      error);
  ASSERT_TRUE(batch) << error;
  EXPECT_EQ(batch->offset, 5);
  EXPECT_EQ(batch->maps, (std::vector<std::string>{"{\"a\":1}", "{}"}));
  auto headers = parse_header_block(*batch->headers);
  EXPECT_EQ(headers["authorization"], "Bearer tok");
  EXPECT_EQ(headers["x-goog-api-client"], "gl-js");

  // In turn: a count that is no number, a map announced but absent, the second of two maps absent,
  // a negative offset, 5000 maps announced with none given, and a broken percent escape.
  const char* bad[] = {"count=x", "count=1&ofs=0", "count=2&ofs=0&req0___data__=%7B%7D", "count=1&ofs=-1&req0___data__=1",
                       "count=5000", "count=1&ofs=0&req0___data__=%zz"};
  for (const char* body : bad) EXPECT_FALSE(parse_forward_body(body, error)) << body;
  // A body without maps is valid, whether empty or with a count of zero. The terminate request
  // below relies on the empty form.
  EXPECT_TRUE(parse_forward_body("", error));
  EXPECT_TRUE(parse_forward_body("count=0", error));
}

namespace {

// Keeps all written bytes in one string. The single flag serves both directions: the service sets
// it through end(), and a test sets it by hand to play a client that has gone, which the service
// sees through closed().
struct FakeSink : http::StreamSink {
  std::string data;
  bool ended = false;
  void write(std::string d) override { data += d; }
  void end() override { ended = true; }
  bool closed() const override { return ended; }
};

// Drives a ChannelService with Firestore streams behind it, without sockets.
struct ChannelRig {
  // The service is built from io and *db, so both must stay declared above it: members are
  // constructed in this order and destroyed in reverse.
  boost::asio::io_context io;
  std::unique_ptr<firestore::Database> db = test::memory_database();
  firestore::FirestoreService service{io, *db, nullptr};
  std::string path = "/google.firestore.v1.Firestore/Listen/channel";

  // Polling runs the handlers that are ready without waiting for timers, so output caused by the
  // message has reached an open back channel when this returns. The reply is unwrapped as a plain
  // Response, so the path must be one the channel service answers.
  http::Response post(const std::string& query, const std::string& body) {
    http::Request r;
    r.method = "POST";
    r.path = path;
    r.query = query;
    r.body = body;
    auto reply = service.channels().handle(r);
    EXPECT_TRUE(reply.has_value());
    io.poll();
    return std::get<http::Response>(*reply);
  }

  // The sink is attached before polling, so what the session already holds is in it on return. It
  // stays attached afterwards: later posts on the same rig can add to its data or end it.
  std::shared_ptr<FakeSink> get(const std::string& query) {
    http::Request r;
    r.method = "GET";
    r.path = path;
    r.query = query;
    auto reply = service.channels().handle(r);
    auto* streaming = std::get_if<http::StreamingResponse>(&*reply);
    EXPECT_NE(streaming, nullptr);
    auto sink = std::make_shared<FakeSink>();
    if (streaming) streaming->start(sink);
    io.poll();
    return sink;
  }
};

// Escapes every byte but letters and digits, so "{" becomes "%7B". Going through unsigned char
// keeps bytes above 0x7F valid for isalnum and two digits wide when printed.
std::string encode(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c)) out += static_cast<char>(c);
    else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// Skips the length line, then takes the first array of the batch, its payload, and the payload's
// second element, which is the session id.
std::string sid_of(const std::string& handshake_body) {
  auto payload = json::parse(handshake_body.substr(handshake_body.find('\n') + 1));
  return payload[0][1][1].get<std::string>();
}

// Watches the single document rooms/r1 as target 1002. The document is absent unless a test
// commits it, and removeTarget must repeat the same number.
const std::string kAdd = R"json({"database":"projects/p/databases/(default)","addTarget":{"targetId":1002,"documents":{"documents":["projects/p/databases/(default)/documents/rooms/r1"]}}})json";

// Opens a Listen session whose first message adds the kAdd target; returns its id.
std::string open_listen(ChannelRig& rig) {
  // This message takes map id 0, so the next one posted to the session has to say ofs=1.
  auto hs = rig.post("VER=8&database=projects%2Fp%2Fdatabases%2F(default)&RID=1&CVER=22",
                     "count=1&ofs=0&req0___data__=" + encode(kAdd));
  EXPECT_EQ(hs.status, 200);
  return sid_of(hs.body);
}

}  // namespace

TEST(ChannelService, HandshakeBackChannelAcksAndDedupe) {
  ChannelRig rig;
  auto hs = rig.post("VER=8&database=projects%2Fp%2Fdatabases%2F(default)&RID=1&CVER=22",
                     "count=1&ofs=0&req0___data__=" + encode(kAdd));
  ASSERT_EQ(hs.status, 200);
  const std::string sid = sid_of(hs.body);
  EXPECT_EQ(hs.body.substr(0, hs.body.find('\n')), std::to_string(hs.body.size() - hs.body.find('\n') - 1));

  // AID=0 acknowledges nothing past the handshake, so sending starts at array 1. CI=0 keeps the
  // response open for later arrays; CI=1 would end it after the first data.
  auto back = rig.get("RID=rpc&SID=" + sid + "&AID=0&CI=0&TYPE=xmlhttp");
  // ADD, CURRENT and the global snapshot for the target, as arrays 1..3.
  const auto payload = json::parse(back->data.substr(back->data.find('\n') + 1));
  ASSERT_EQ(payload.size(), 3u);
  EXPECT_EQ(payload[0][0], 1);
  EXPECT_EQ(payload[0][1][0]["targetChange"]["targetChangeType"], "ADD");
  EXPECT_EQ(payload[2][0], 3);
  EXPECT_FALSE(back->ended);

  // A retried POST with the same map id is not applied twice.
  const std::string remove = "count=1&ofs=1&req0___data__=" + encode(R"({"removeTarget":1002})");
  auto first = rig.post("SID=" + sid + "&RID=2&AID=3", remove);
  auto again = rig.post("SID=" + sid + "&RID=2&AID=3", remove);
  // [back channel held, last array id 4 (the REMOVE), its bytes not yet acknowledged]
  EXPECT_EQ(first.body.substr(first.body.find('\n') + 1, 5), "[1,4,");
  // An equal answer shows that the retry produced no further array: the last id is still 4.
  EXPECT_EQ(again.body, first.body);
  EXPECT_NE(back->data.find("\"REMOVE\""), std::string::npos);
  // The first and last match are at the same place, so REMOVE was written exactly once.
  EXPECT_EQ(back->data.find("\"REMOVE\""), back->data.rfind("\"REMOVE\""));

  // The streaming channel let go of what it wrote: a client that lost array 4
  // on the way is told to stop (and opens a new session); one that has it resumes.
  auto lost = rig.get("RID=rpc&SID=" + sid + "&AID=3&CI=0&TYPE=xmlhttp");
  EXPECT_NE(lost->data.find("[\"stop\"]"), std::string::npos);
  EXPECT_TRUE(lost->ended);
  EXPECT_FALSE(back->ended);
  auto back2 = rig.get("RID=rpc&SID=" + sid + "&AID=4&CI=0&TYPE=xmlhttp");
  EXPECT_TRUE(back->ended);  // the client listens only to its newest back channel
  EXPECT_FALSE(back2->ended);
  // The client already has array 4, the newest, so nothing is left to send again.
  EXPECT_EQ(back2->data.find("targetChange"), std::string::npos);

  auto terminate = rig.post("SID=" + sid + "&TYPE=terminate", "");
  EXPECT_EQ(terminate.status, 200);
  EXPECT_EQ(rig.service.channels().session_count(), 0u);
}

TEST(ChannelService, LongPollingResendsWhatWasNotAcknowledged) {
  ChannelRig rig;
  const std::string sid = open_listen(rig);
  auto poll = rig.get("RID=rpc&SID=" + sid + "&AID=0&CI=1&TYPE=xmlhttp");
  EXPECT_TRUE(poll->ended);  // long polling ends after the data
  // No back channel is open at this point, since the poll has ended, so the REMOVE has to wait in
  // the session as array 4.
  rig.post("SID=" + sid + "&RID=2&AID=3", "count=1&ofs=1&req0___data__=" + encode(R"({"removeTarget":1002})"));
  auto again = rig.get("RID=rpc&SID=" + sid + "&AID=3&CI=1&TYPE=xmlhttp");
  EXPECT_NE(again->data.find("[4,[{\"targetChange\""), std::string::npos);
  // Not acknowledged yet, so a retried poll gets it once more.
  auto retry = rig.get("RID=rpc&SID=" + sid + "&AID=3&CI=1&TYPE=xmlhttp");
  EXPECT_NE(retry->data.find("[4,[{\"targetChange\""), std::string::npos);
}

TEST(ChannelService, StreamingBackChannelKeepsNoBacklog) {
  ChannelRig rig;
  const std::string sid = open_listen(rig);
  auto back = rig.get("RID=rpc&SID=" + sid + "&AID=0&CI=0&TYPE=xmlhttp");
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(rig.db->commit({test::set_write("rooms/r1", "{\"n\":{\"integerValue\":\"" + std::to_string(i) + "\"}}")},
                               nullptr)
                    .ok());
    // Let the listener handle this commit before the next one is made, so the stream advances one
    // change at a time.
    rig.io.poll();
  }
  EXPECT_NE(back->data.find("\"integerValue\":\"199\""), std::string::npos);
  // The forward channel's answer reports the bytes still held for the client.
  auto answer = rig.post("SID=" + sid + "&RID=2", "count=0");
  // The fields are back channel open, last array id, and bytes held. The id is 3 opening arrays
  // plus 2 for each of 200 commits, 403; the final 0 shows that nothing written was kept.
  EXPECT_EQ(answer.body.substr(answer.body.find('\n') + 1), "[1,403,0]");
}

TEST(ChannelService, UnknownSessionsAndBadBodiesAreRefused) {
  ChannelRig rig;
  auto unknown = rig.post("SID=nope&RID=5&AID=0", "count=0");
  EXPECT_EQ(unknown.status, 400);
  EXPECT_GT(unknown.body.find("Unknown SID"), 0u);
  EXPECT_NE(unknown.body.find("Unknown SID"), std::string::npos);

  // A bad count in the body and a bad escape in the query are both refused before a session
  // exists, which the count of zero confirms.
  EXPECT_EQ(rig.post("RID=1", "count=banana").status, 400);
  EXPECT_EQ(rig.post("RID=1&x=%zz", "").status, 400);
  EXPECT_EQ(rig.service.channels().session_count(), 0u);

  // Bad JSON in a map fails the stream in-band; the session still answers.
  auto hs = rig.post("database=projects%2Fp%2Fdatabases%2F(default)", "count=1&ofs=0&req0___data__=%7Bnot-json");
  ASSERT_EQ(hs.status, 200);
  auto back = rig.get("RID=rpc&SID=" + sid_of(hs.body) + "&AID=0&CI=0&TYPE=xmlhttp");
  EXPECT_NE(back->data.find("INVALID_ARGUMENT"), std::string::npos);

  rig.path = "/google.firestore.v1.Firestore/Nope/channel";
  // An unknown method gets no reply at all rather than an error response. The request is built by
  // hand because post() expects a reply.
  http::Request r{"POST", rig.path, "RID=1", {}, "count=0", ""};
  EXPECT_FALSE(rig.service.channels().handle(r).has_value());
}

TEST(ChannelService, NonAsciiDocumentsAreEscapedSoLengthsMatch) {
  ChannelRig rig;
  // The name mixes characters that take two, four and three bytes in UTF-8, where a count of
  // characters and a count of bytes would differ.
  ASSERT_TRUE(rig.db->commit({test::set_write("rooms/r1", R"({"name":{"stringValue":"Zoë 🎉 漢字"}})")}, nullptr).ok());
  auto hs = rig.post("database=projects%2Fp%2Fdatabases%2F(default)", "count=1&ofs=0&req0___data__=" + encode(kAdd));
  auto back = rig.get("RID=rpc&SID=" + sid_of(hs.body) + "&AID=0&CI=0&TYPE=xmlhttp");
  const size_t nl = back->data.find('\n');
  EXPECT_EQ(std::stoul(back->data.substr(0, nl)), back->data.size() - nl - 1);
  for (unsigned char c : back->data) EXPECT_LT(c, 0x80);
  EXPECT_NE(back->data.find("\\u00eb"), std::string::npos);
}

namespace {
// Accepts one fixed token, treats a missing header as neither user nor error, and refuses anything
// else. The list of seen values is mutable because verify is const.
struct RecordingVerifier : security::TokenVerifier {
  mutable std::vector<std::string> seen;
  security::AuthResult verify(std::string_view authorization) const override {
    seen.emplace_back(authorization);
    if (authorization == "Bearer good") return {security::Principal{"u1", "", ""}, ""};
    if (authorization.empty()) return {};
    return {std::nullopt, "Invalid ID token."};
  }
};
}  // namespace

TEST(ChannelService, KeepAliveNoopsAndExpiry) {
  boost::asio::io_context io;
  auto db = test::memory_database();
  webchannel::ChannelOptions options;
  // Expiry is three keep-alive periods. The 400 ms run below outlasts it, so the session survives
  // only because its back channel is open; the 600 ms run then leaves time for it to expire.
  options.keep_alive = std::chrono::milliseconds(50);
  options.session_expiry = std::chrono::milliseconds(150);
  firestore::FirestoreService service(io, *db, nullptr, options);
  auto handle = [&](const std::string& method, const std::string& query, const std::string& body) {
    http::Request r{method, "/google.firestore.v1.Firestore/Listen/channel", query, {}, body, ""};
    auto reply = service.channels().handle(r);
    io.poll();
    return reply;
  };
  // A handshake without messages opens no target, so the stream stays idle and the first array is
  // a noop.
  auto hs = std::get<http::Response>(*handle("POST", "database=projects%2Fp%2Fdatabases%2F(default)", "count=0"));
  const std::string sid = sid_of(hs.body);
  auto reply = handle("GET", "RID=rpc&SID=" + sid + "&AID=0&CI=0&TYPE=xmlhttp", "");
  auto sink = std::make_shared<FakeSink>();
  std::get<http::StreamingResponse>(*reply).start(sink);
  EXPECT_NE(sink->data.find("[[1,[\"noop\"]]]"), std::string::npos);  // bytes at once
  const size_t first = sink->data.size();
  io.run_for(std::chrono::milliseconds(400));
  // run_for can leave the context stopped when it runs out of work; restart lets the next run
  // execute handlers again.
  io.restart();
  EXPECT_GT(sink->data.size(), first);  // keep-alive noops on an idle stream
  EXPECT_EQ(service.channels().session_count(), 1u);
  // Nothing calls the service here; it can learn of the departure only from closed().
  sink->ended = true;  // the client went away
  io.run_for(std::chrono::milliseconds(600));
  io.restart();
  EXPECT_EQ(service.channels().session_count(), 0u);
}

TEST(ChannelService, TokensFromTheHandshakeHeaderBlockAreVerified) {
  boost::asio::io_context io;
  auto db = test::memory_database();
  auto verifier = std::make_shared<RecordingVerifier>();
  firestore::FirestoreService service(io, *db, verifier);
  // Opens a new session for each header block and returns what its first back channel sent. A
  // refused token must still yield a session id, because the error is read from the stream.
  auto post = [&](const std::string& headers) {
    http::Request r{"POST", "/google.firestore.v1.Firestore/Listen/channel",
                    "database=projects%2Fp%2Fdatabases%2F(default)", {},
                    "headers=" + encode(headers) + "&count=1&ofs=0&req0___data__=" + encode(kAdd), ""};
    auto res = std::get<http::Response>(*service.channels().handle(r));
    io.poll();
    http::Request g{"GET", r.path, "RID=rpc&CI=0&AID=0&TYPE=xmlhttp&SID=" + sid_of(res.body), {}, "", ""};
    auto sink = std::make_shared<FakeSink>();
    std::get<http::StreamingResponse>(*service.channels().handle(g)).start(sink);
    io.poll();
    return sink->data;
  };
  EXPECT_NE(post("X-Goog-Api-Client:gl-js\r\nAuthorization:Bearer good\r\n").find("CURRENT"), std::string::npos);
  EXPECT_NE(post("Authorization:Bearer forged\r\n").find("UNAUTHENTICATED"), std::string::npos);
  // Each token is checked (the handshake also uses it to count the session
  // against its user).
  EXPECT_EQ(std::set<std::string>(verifier->seen.begin(), verifier->seen.end()),
            (std::set<std::string>{"Bearer good", "Bearer forged"}));

  http::Request rest{"POST", "/v1/projects/p/databases/(default)/documents:commit", "",
                     {{"Authorization", "Bearer forged"}}, R"({"writes":[]})", ""};
  // Routes are tried in turn; one that does not handle the request returns nothing, and the first
  // reply is the one checked. Here a bad token gives an HTTP 401 instead of an error inside a
  // stream.
  for (auto& route : service.routes(true)) {
    if (auto reply = route(rest)) {
      auto res = std::get<http::Response>(*reply);
      EXPECT_EQ(res.status, 401);
      EXPECT_NE(res.body.find("UNAUTHENTICATED"), std::string::npos);
      break;
    }
  }
}
