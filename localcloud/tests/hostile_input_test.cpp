// The whole server (Firestore, sign-in, the app's access rules) on a real
// loopback socket, fed what a hostile local process or web page could send.
// Every input gets a 4xx answer and the server keeps serving.
#include "app/app.hpp"
#include "auth/password.hpp"
#include "auth/services.hpp"
#include "http/url.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <thread>

using namespace lc;
namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using nlohmann::json;

namespace {

// Status 0 means no complete response could be read. A header the server did not send is an empty
// string here.
struct Answer {
  int status = 0;
  std::string body;
  std::string location;
  std::string allow_origin;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// A running server with sign-in, the product's rules and the given options.
class Server {
 public:
  // The options are taken by value, so the changes below stay with this server and a test can pass
  // in its own copy.
  explicit Server(app::Options options = {}, bool passwords = false) {
    options.memory = true;
    options.port = 0;  // any free port: tests run side by side
    // A token is filled in when the test gives none, because serving() relies on the instance
    // route, and that route answers 404 without a token.
    if (!options.instance_token) options.instance_token = "alive-check";
    auth::AuthOptions auth_options;
    auth_options.accountPasswords = passwords;
    auto auth = auth::makeAuthServices(auth_options);
    EXPECT_TRUE(auth.ok()) << auth.error();
    auto started = app::App::start(io_, options, {auth->verifier, auth->policy, {auth->handle}});
    EXPECT_TRUE(started.ok()) << started.error();
    if (started) app_ = std::move(*started);
    // The thread starts only after App::start has returned, so nothing else runs on io_ during the
    // start. From here on the handlers run on this thread while the test thread makes blocking
    // calls.
    thread_ = std::thread([this] { io_.run(); });
  }
  ~Server() {
    // Stopping is posted so that it runs on the server's own thread, between handlers and not
    // beside one. The app stops first, then io_.stop() lets run() return. The join must come
    // before the members are destroyed, since the thread still uses them.
    net::post(io_, [this] {
      app_->stop();
      io_.stop();
    });
    thread_.join();
  }

  Answer call(const std::string& method, const std::string& target, const std::string& body = "",
              const Headers& headers = {}, const std::string& host = "127.0.0.1") {
    net::io_context client;
    tcp::socket socket(client);
    socket.connect({net::ip::make_address("127.0.0.1"), app_->port()});
    beast::http::request<beast::http::string_body> req{beast::http::string_to_verb(method), target, 11};
    req.set(beast::http::field::host, host + ":" + std::to_string(app_->port()));
    req.set(beast::http::field::connection, "close");
    bool typed = false;
    // These come after the defaults and set() replaces a field, so a case can send its own Host,
    // as "Host of another machine" does.
    for (const auto& [k, v] : headers) {
      req.set(k, v);
      typed = typed || k == "Content-Type";
    }
    // JSON is the default type for a body. A case that names a Content-Type keeps it, which the
    // form and text/plain cases need.
    if (!typed && !body.empty()) req.set(beast::http::field::content_type, "application/json");
    req.body() = body;
    // This works out Content-Length from the body, so it has to follow the assignment of the body.
    req.prepare_payload();
    beast::http::write(socket, req);
    beast::flat_buffer buffer;
    beast::http::response<beast::http::string_body> res;
    beast::error_code ec;
    beast::http::read(socket, buffer, res, ec);
    Answer a;
    // No case expects 0, so a connection dropped without an answer fails the comparison instead of
    // passing unseen.
    a.status = ec ? 0 : static_cast<int>(res.result_int());
    a.body = res.body();
    a.location = std::string(res[beast::http::field::location]);
    a.allow_origin = std::string(res[beast::http::field::access_control_allow_origin]);
    return a;
  }

  // A fresh chooser request id, as the page carries it.
  std::string chooser_request(const std::string& redirect = "http://127.0.0.1:9/") {
    // The redirect address is percent-encoded because it is a URL inside a query: its own colon
    // and slashes must not be read as part of the outer target.
    auto page = call("GET", "/o/oauth2/v2/auth?client_id=" +
                                http::percent_encode("100000000001-localclouddesktopclient000000000.apps.googleusercontent.com") +
                                "&redirect_uri=" + http::percent_encode(redirect) +
                                "&response_type=code&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
                                "&code_challenge_method=S256&state=s");
    std::smatch m;
    // Group 1 is the value of the page's form field named "request". The pattern depends on the
    // order of the attributes, so a change to the page's markup shows up here first.
    static const std::regex re("name=\"request\" value=\"([^\"]+)\"");
    EXPECT_TRUE(std::regex_search(page.body, m, re)) << page.status << " " << page.body.substr(0, 300);
    // A match holds two entries, the whole text and group 1. Without a match the id is empty; the
    // failure is already recorded above with the start of the page.
    return m.size() > 1 ? m[1].str() : "";
  }

  // Whether the server still answers.
  bool serving() { return call("GET", "/__localcloud/instance").status == 200; }

  // The server was started on port 0, so a test that builds an Origin has to ask for the port
  // really bound.
  uint16_t port() const { return app_->port(); }

 private:
  // Members are destroyed in reverse order, so the app, which was started on io_, goes before it.
  net::io_context io_;
  std::unique_ptr<app::App> app_;
  std::thread thread_;
};

const std::string kQuery = "/v1/projects/demo-mossbright/databases/(default)/documents:runQuery";
const std::string kBatchGet = "/v1/projects/demo-mossbright/databases/(default)/documents:batchGet";

// std::string(n, c) repeats a single byte only; this repeats a whole sequence, such as the two
// bytes of "é".
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// `extra` is placed right after the "from" array inside structuredQuery, so it is either empty or
// starts with a comma. With "" the result is
// {"structuredQuery":{"from":[{"collectionId":"challenges"}]}}, a well-formed query.
std::string query_with(const std::string& extra) {
  return R"({"structuredQuery":{"from":[{"collectionId":"challenges"}])" + extra + "}}";
}


// One server takes all the cases in turn, so harm done by one input can also show in the cases
// after it.
TEST(HostileInput, EveryInputGetsA4xxAndTheServerKeepsServing) {
  Server server;
  const std::string own = "http://127.0.0.1:" + std::to_string(server.port());
  const Headers form = {{"Content-Type", "application/x-www-form-urlencoded"}};
  // A chooser form is judged by where it comes from before its fields matter. These headers mark
  // it as the server's own page, so the bad-name cases end in 400 for the field and not in 403 for
  // the sender.
  const Headers own_form = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Origin", own},
                            {"Sec-Fetch-Site", "same-origin"}};
  const std::string idp = "/identitytoolkit.googleapis.com/v1/accounts:signInWithIdp?key=k";
  struct Case {
    std::string name;
    std::string method;
    std::string target;
    std::function<std::string()> body;  // built when the case runs (chooser ids are single use)
    Headers headers;
    int status;
  };
  auto text = [](std::string s) { return [s] { return s; }; };
  // Both lambdas run later than this line. The server is held by reference and outlives the table;
  // `fields` is copied, because the text it refers to may be gone by the time the case runs.
  auto chooser = [&](const std::string& fields) { return [&server, fields] { return "request=" + server.chooser_request() + fields; }; };
  // The 400 rows hold JSON of the wrong type, broken text or a broken escape; the 403 rows have
  // the wrong origin, site, frame or Host. %FF never occurs in UTF-8, %C3 lacks its second byte,
  // and %ED%A0%80 is half of a surrogate pair, which UTF-8 forbids. The long name is 65 times "é",
  // one character over 64. Browsers send a text/plain POST without a preflight, so that row must
  // be refused on the POST itself.
  const std::vector<Case> cases = {
      {"filter op not a string", "POST", kQuery,
       text(query_with(R"(,"where":{"fieldFilter":{"field":{"fieldPath":"a"},"op":5,"value":{"integerValue":"1"}}})")), {}, 400},
      {"unary op not a string", "POST", kQuery,
       text(query_with(R"(,"where":{"unaryFilter":{"field":{"fieldPath":"a"},"op":[]}})")), {}, 400},
      {"composite op not a string", "POST", kQuery,
       text(query_with(R"(,"where":{"compositeFilter":{"op":{},"filters":[]}})")), {}, 400},
      {"cursor before not a boolean", "POST", kQuery,
       text(query_with(R"(,"orderBy":[{"field":{"fieldPath":"a"}}],"startAt":{"values":[{"integerValue":"1"}],"before":"yes"})")), {}, 400},
      {"allDescendants not a boolean", "POST", kQuery,
       text(R"({"structuredQuery":{"from":[{"collectionId":"challenges","allDescendants":1}]}})"), {}, 400},
      {"direction not a string", "POST", kQuery,
       text(query_with(R"(,"orderBy":[{"field":{"fieldPath":"a"},"direction":7}])")), {}, 400},
      {"batchGet names not strings", "POST", kBatchGet, text(R"({"documents":[1]})"), {}, 400},
      {"reset without --allow-reset", "DELETE", "/emulator/v1/projects/demo-mossbright/databases/(default)/documents",
       text(""), {}, 404},
      {"form POST from another origin", "POST", kQuery, text(query_with("")),
       {{"Content-Type", "text/plain"}, {"Origin", "http://127.0.0.1:1"}}, 403},
      {"preflight from another origin", "OPTIONS", kQuery, text(""),
       {{"Origin", "http://localhost:1"}, {"Access-Control-Request-Method", "DELETE"}}, 403},
      {"signInWithIdp access_token=%FF", "POST", idp,
       text(R"({"postBody":"id_token=x.y.z&providerId=google.com&access_token=%FF","requestUri":"http://localhost"})"), {}, 400},
      {"signInWithIdp id_token=%C3", "POST", idp,
       text(R"({"postBody":"providerId=google.com&id_token=%C3","requestUri":"http://localhost"})"), {}, 400},
      {"chooser name not UTF-8", "POST", "/o/oauth2/v2/auth", chooser("&action=create&name=%FF%FE&email=a%40b.c"), own_form, 400},
      {"chooser e-mail not UTF-8", "POST", "/o/oauth2/v2/auth", chooser("&action=create&name=Ann&email=a%ED%A0%80%40b.c"), own_form, 400},
      {"chooser name over 64 characters", "POST", "/o/oauth2/v2/auth",
       chooser("&action=create&email=long%40b.c&name=" + http::percent_encode(repeat("\xC3\xA9", 65))), own_form, 400},
      {"chooser answer posted by another site", "POST", "/o/oauth2/v2/auth",
       chooser("&action=create&name=Eve&email=eve%40b.c"), {{"Content-Type", "application/x-www-form-urlencoded"}, {"Sec-Fetch-Site", "cross-site"}}, 403},
      {"chooser answer from another origin", "POST", "/o/oauth2/v2/auth", chooser("&action=create&name=Eve&email=eve%40b.c"),
       {{"Content-Type", "application/x-www-form-urlencoded"}, {"Origin", "http://127.0.0.1:1"}}, 403},
      {"chooser inside a frame", "GET", "/o/oauth2/v2/auth?client_id=x", text(""), {{"Sec-Fetch-Dest", "iframe"}}, 403},
      {"Host of another machine", "GET", "/o/oauth2/v2/auth", text(""), {{"Host", "evil.example"}}, 403},
      {"malformed percent escape in a form", "POST", "/token", text("grant_type=%ZZ"), form, 400},
  };
  for (const auto& c : cases) {
    // c.body() is called here, so a chooser case fetches its request id just before using it.
    auto answer = server.call(c.method, c.target, c.body(), c.headers);
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body.substr(0, 300);
    // Checked on refusals too: an answer that named a foreign origin would let that page read it.
    EXPECT_TRUE(answer.allow_origin.empty() || answer.allow_origin == own)
        << c.name << " granted CORS to " << answer.allow_origin;
    // The loop ends here on failure, so the message names the input that did the harm and not the
    // ones after it.
    ASSERT_TRUE(server.serving()) << "the server stopped serving after: " << c.name;
  }
}

TEST(HostileInput, ChooserCountsNameLengthInCharacters) {
  Server server;
  const std::string own = "http://127.0.0.1:" + std::to_string(server.port());
  // The length lies between the two ways of counting: 80 bytes would break a limit of 64, while 40
  // characters keep it. A 302 therefore shows that characters are counted.
  const std::string forty = repeat("\xC3\xA9", 40);  // 40 x "é": 80 bytes
  auto answer = server.call("POST", "/o/oauth2/v2/auth",
                            "request=" + server.chooser_request() + "&action=create&email=e%40b.c&name=" +
                                http::percent_encode(forty),
                            {{"Content-Type", "application/x-www-form-urlencoded"}, {"Origin", own}});
  EXPECT_EQ(answer.status, 302) << answer.body.substr(0, 400);
  EXPECT_NE(answer.location.find("code="), std::string::npos);
}

TEST(HostileInput, CorsOnlyForAllowedOrigins) {
  app::Options options;
  options.allow_origins = {"http://127.0.0.1:5173"};
  Server server(options);
  const struct {
    const char* origin;
    bool granted;
  } cases[] = {
      {"http://127.0.0.1:5173", true},
      {"http://127.0.0.1:5174", false},
      {"null", false},
      {"http://localhost:5173", false},
  };
  for (const auto& c : cases) {
    auto answer = server.call("OPTIONS", kQuery, "",
                              {{"Origin", c.origin}, {"Access-Control-Request-Method", "POST"},
                               {"Access-Control-Request-Private-Network", "true"}});
    // A refused origin gets no CORS header at all, which Answer shows as an empty string.
    EXPECT_EQ(answer.allow_origin, c.granted ? c.origin : "") << c.origin;
    EXPECT_EQ(answer.status, c.granted ? 204 : 403) << c.origin;
  }
}

TEST(HostileInput, InstanceTokenIsEchoedOnlyWhenGiven) {
  // Called directly, because the Server class fills in a token when none is given and so could not
  // show this case.
  EXPECT_EQ(app::instance_answer({"GET", "/__localcloud/instance", "", {}, "", ""}, std::nullopt)->status, 404);
  app::Options options;
  options.instance_token = "parent-nonce-1234";
  Server with(options);
  auto answer = with.call("GET", "/__localcloud/instance");
  EXPECT_EQ(answer.status, 200);
  // The whole object is compared, so the answer may carry nothing besides the token.
  EXPECT_EQ(json::parse(answer.body), json({{"token", "parent-nonce-1234"}}));
}

TEST(HostileInput, ResetExistsOnlyWhenAllowed) {
  app::Options options;
  options.allow_reset = true;
  Server server(options);
  // The same request gets 404 in the table above, where the option is left off.
  EXPECT_EQ(server.call("DELETE", "/emulator/v1/projects/demo-mossbright/databases/(default)/documents").status, 200);
}

// Bound beyond loopback: passwords are asked in the chooser, and the account
// list is not shown to whoever opens it.
TEST(HostileInput, PasswordAccountsRefuseAChooserPostWithoutTheRightPassword) {
  if (!auth::accountPasswordsAvailable()) GTEST_SKIP() << "password accounts are part of the Linux class server only";
  app::Options options;
  options.host = "0.0.0.0";
  options.public_names = {"study.example.lan"};
  Server server(options, true);
  const Headers form = {{"Content-Type", "application/x-www-form-urlencoded"}};
  const std::string host = "study.example.lan";
  // The account made here is the one the cases below try to enter, so the test ends if this step
  // fails.
  auto create = server.call("POST", "/o/oauth2/v2/auth",
                            "request=" + server.chooser_request() +
                                "&action=create&name=Ann&email=ann%40example.com&password=correct-horse",
                            form, host);
  ASSERT_EQ(create.status, 302) << create.body.substr(0, 400);

  auto page = server.call("GET", "/o/oauth2/v2/auth?client_id=x", "", {}, host);
  EXPECT_EQ(page.body.find("ann@example.com"), std::string::npos);

  // The first three rows try Ann's account with no password, a wrong one, and an account number in
  // place of one. The fourth creates an account with a password that is too short. The last row
  // uses the right password after those refusals, which shows that the rest of the form is in
  // order and that three failed tries do not lock Ann out.
  const struct {
    const char* fields;
    int status;
  } cases[] = {
      {"&action=choose&email=ann%40example.com", 400},
      {"&action=choose&email=ann%40example.com&password=wrong-password", 400},
      {"&action=choose&account=1&email=ann%40example.com", 400},
      {"&action=create&name=Bob&email=bob%40example.com&password=short", 400},
      {"&action=choose&email=ann%40example.com&password=correct-horse", 302},
  };
  for (const auto& c : cases) {
    auto answer = server.call("POST", "/o/oauth2/v2/auth", "request=" + server.chooser_request() + c.fields, form, host);
    EXPECT_EQ(answer.status, c.status) << c.fields << ": " << answer.body.substr(0, 300);
    // The code must come with the 302 and must be absent from each refusal.
    EXPECT_EQ(answer.location.find("code=") != std::string::npos, c.status == 302) << c.fields;
  }
  // Listening on all addresses does not open the Host check: a name that is not listed is still
  // refused.
  EXPECT_EQ(server.call("GET", "/o/oauth2/v2/auth", "", {}, "other.example.lan").status, 403);
}

}  // namespace
