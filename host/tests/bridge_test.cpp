/*
 * Tests the path of a call from a page to the host and back: parsing the message, checking the
 * caller's rights, running the command, and writing the answer as a script. A Dispatcher is given
 * a FakeServices, which notes what it was asked to do, and a Recorder's responder, which collects
 * the answers with their call ids. Blocking work is queued by the fake and runs when a test calls
 * run_pending. The queued work can still answer when it is destroyed, so the queue must be empty
 * before the Recorder goes out of scope.
 */
#include <gtest/gtest.h>

#include <deque>

#include "bridge/commands.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/message.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/permissions.hpp"

namespace {

using namespace mb::bridge;

// The page number, the third field, is left out here; the close guard test, which checks it, makes
// its own Caller.
const Caller kMainPage{"main", "mossbright://app"};

// Records what the commands asked of the host; blocking work waits in a
// queue until the test runs it, like a pool that has not got to it yet.
class FakeServices : public HostServices {
 public:
  // "main" is the one window that exists, so a command for "other" must be answered with "window
  // not found".
  bool has_window(std::string_view label) const override { return label == "main"; }
  mb::host::Status set_always_on_top(std::string_view, bool value) override {
    on_top.push_back(value);
    return mb::host::ok_status();
  }
  // The last value set, or false before the first; the emptiness check comes first because back()
  // on an empty vector is undefined.
  mb::host::Result<bool> is_always_on_top(std::string_view) const override {
    return !on_top.empty() && on_top.back();
  }
  // Reports success before it returns, so the answer to a notify call is already recorded when
  // dispatch comes back.
  void show_notification(const std::string& title, const std::string& body,
                         std::function<void(mb::host::Status)> done) override {
    notifications.emplace_back(title, body);
    done(mb::host::ok_status());
  }
  // Neither function runs here. Both are moved into the queue, so a test can look at the state
  // before the work is done, run it with run_pending, or destroy it unrun by clearing the queue.
  void run_blocking(std::function<Answer()> work, std::function<void(Answer)> then) override {
    blocking.emplace_back(std::move(work), std::move(then));
  }
  // Fails with a fixed text, which lets a test follow that text unchanged to the page. It is
  // reached through the queued work, so logins stays empty until run_pending.
  Answer google_login(const std::string& id, const std::string& secret) override {
    logins.emplace_back(id, secret);
    return Answer::failure("Sign-in timed out.");
  }
  // Keeps the page number, not the window label: the tests want to know which page the guard was
  // set for.
  mb::host::Status set_close_guard(const Caller& caller, bool on) override {
    guards.emplace_back(caller.page, on);
    return mb::host::ok_status();
  }
  // The fake acts as if a save with request number 1 were awaited. The call is noted before the
  // number is checked, so a refused one appears in saves too.
  mb::host::Status close_saved(const Caller& caller, std::uint64_t request, bool ok, const std::string& error) override {
    saves.push_back({caller.page, request, ok, error});
    if (request != 1) return mb::host::Error{"no save of request " + std::to_string(request) + " is awaited"};
    return mb::host::ok_status();
  }
  // Runs the queue in the order it was filled. An entry is moved out and removed before its work
  // runs, so work that queues more cannot invalidate it, and the loop goes on to run what was
  // added.
  void run_pending() {
    while (!blocking.empty()) {
      auto [work, then] = std::move(blocking.front());
      blocking.pop_front();
      then(work());
    }
  }

  std::vector<bool> on_top;
  std::vector<std::pair<std::uint64_t, bool>> guards;
  // Filled by position as page, request, ok, error. Page and request have the same type, so
  // swapping them would still compile and mix up the two numbers.
  struct Saved {
    std::uint64_t page, request;
    bool ok;
    std::string error;
  };
  std::vector<Saved> saves;
  std::vector<std::pair<std::string, std::string>> notifications;
  std::vector<std::pair<std::string, std::string>> logins;
  std::deque<std::pair<std::function<Answer()>, std::function<void(Answer)>>> blocking;
};

// Answers are kept in order of arrival and none is merged, so a call answered twice shows up in
// the size. The responder holds this object's address: the Recorder must stay in place and outlive
// whatever may still answer through it.
struct Recorder {
  std::vector<std::pair<std::uint64_t, Answer>> answers;
  Responder responder() {
    return [this](std::uint64_t id, const Answer& a) { answers.emplace_back(id, a); };
  }
};

// The default id is for tests that do not look at it; those that match answers to calls pass their
// own.
Call make_call(std::string cmd, Json args, std::uint64_t id = 7) { return Call{id, std::move(cmd), std::move(args)}; }

TEST(ParseCall, AcceptsWellFormedCallsOnly) {
  auto ok = parse_call(R"({"id":3,"cmd":"google_login","args":{"clientId":"a"}})");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value().id, 3u);
  EXPECT_EQ(ok.value().command, "google_login");
  EXPECT_EQ(ok.value().args["clientId"], "a");
  // A call without "args" is accepted and gets an object, so commands can look up keys without
  // first testing for null.
  EXPECT_TRUE(parse_call(R"({"id":1,"cmd":"x"})").value().args.is_object());

  // In order: no JSON object at all, an id that is missing, negative, fractional or text, a
  // command that is missing or not text, and args that are present but not an object.
  const char* bad[] = {"", "null", "[]", "{", R"({"cmd":"x"})", R"({"id":-1,"cmd":"x"})", R"({"id":1.5,"cmd":"x"})",
                       R"({"id":"1","cmd":"x"})", R"({"id":1})", R"({"id":1,"cmd":2})",
                       R"({"id":1,"cmd":"x","args":[1]})", R"({"id":1,"cmd":"x","args":"s"})"};
  for (const char* text : bad) EXPECT_FALSE(parse_call(text).ok()) << text;
  EXPECT_FALSE(parse_call(std::string(kMaxMessageBytes + 1, ' ')).ok());
}

TEST(Permissions, OnlyTheMainWindowOnTheHostOriginIsGranted) {
  struct Case {
    Caller caller;
    std::string_view command;
    Access expected;
  };
  const Case cases[] = {
      {kMainPage, cmd::kGoogleLogin, Access::Allowed},
      {kMainPage, cmd::kNotificationNotify, Access::Allowed},
      {kMainPage, cmd::kNotificationRequestPermission, Access::Allowed},
      {kMainPage, cmd::kNotificationIsPermissionGranted, Access::Allowed},
      {kMainPage, cmd::kWindowSetAlwaysOnTop, Access::Allowed},
      {kMainPage, cmd::kWindowSetCloseGuard, Access::Allowed},
      {kMainPage, cmd::kWindowCloseSaved, Access::Allowed},
      {{"main", "https://example.com"}, cmd::kWindowSetCloseGuard, Access::Denied},
      {{"main", "https://example.com"}, cmd::kWindowCloseSaved, Access::Denied},
      {kMainPage, cmd::kOpenerOpenUrl, Access::Denied},  // host-internal only
      {kMainPage, "no_such_command", Access::UnknownCommand},
      {{"main", "http://127.0.0.1:8080"}, cmd::kGoogleLogin, Access::Denied},
      {{"main", "https://example.com"}, cmd::kNotificationNotify, Access::Denied},
      {{"main", "https://example.com"}, "no_such_command", Access::Denied},  // foreign pages learn nothing
      {{"main", "null"}, cmd::kWindowSetAlwaysOnTop, Access::Denied},
      {{"main", "mossbright://other"}, cmd::kGoogleLogin, Access::Denied},
      {{"settings", "mossbright://app"}, cmd::kGoogleLogin, Access::Denied},
      {{"", ""}, cmd::kGoogleLogin, Access::Denied},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_access(default_grants(), c.caller, c.command), c.expected)
        << c.caller.window_label << " " << c.caller.origin << " " << c.command;
  }
}

// An unknown command and a forbidden one get different texts, and the second names the window and
// the origin. The arguments of the third call are valid, so its origin is the only reason left to
// refuse it.
TEST(Dispatcher, RefusalsCarryTheShellErrors) {
  FakeServices services;
  Dispatcher dispatcher(services);
  Recorder r;
  dispatcher.dispatch(kMainPage, make_call("open_file", Json::object()), r.responder());
  dispatcher.dispatch(kMainPage, make_call("opener.open_url", {{"url", "https://example.com"}}), r.responder());
  dispatcher.dispatch({"main", "https://evil.example"}, make_call("window.set_always_on_top", {{"label", "main"}, {"value", true}}),
                      r.responder());
  // ASSERT rather than EXPECT, because the lines below index into answers and must not run when it
  // is shorter.
  ASSERT_EQ(r.answers.size(), 3u);
  EXPECT_EQ(r.answers[0].second.value, "command open_file not found");
  EXPECT_EQ(r.answers[1].second.value,
            "opener.open_url not allowed on window \"main\" for origin mossbright://app");
  EXPECT_EQ(r.answers[2].second.value,
            "window.set_always_on_top not allowed on window \"main\" for origin https://evil.example");
  for (const auto& [id, a] : r.answers) EXPECT_FALSE(a.ok);
  EXPECT_TRUE(services.on_top.empty()) << "a refused call must do nothing";
}

TEST(Dispatcher, ArgumentErrorsNameTheKey) {
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  // A braced list of pairs that start with a string becomes a JSON object. With several keys
  // missing the first one is named: empty args for google_login report clientId, not clientSecret.
  // Null counts as missing, not as a wrong type. Nested keys are given as a path such as
  // options.title. Nothing is converted: 1 and "yes" are not booleans, and "1" is not a number.
  // The "error" key may be left out, but if present it must be text.
  const std::vector<Case> cases{
      {"google_login", Json::object(),
       "invalid args `clientId` for command `google_login`: missing required key clientId"},
      {"google_login", {{"clientId", 5}, {"clientSecret", "s"}},
       "invalid args `clientId` for command `google_login`: expected a string"},
      {"google_login", {{"clientId", "id"}},
       "invalid args `clientSecret` for command `google_login`: missing required key clientSecret"},
      {"google_login", {{"clientId", "id"}, {"clientSecret", nullptr}},
       "invalid args `clientSecret` for command `google_login`: missing required key clientSecret"},
      {"notification.notify", Json::object(),
       "invalid args `options` for command `notification.notify`: missing required key options"},
      {"notification.notify", {{"options", "hi"}},
       "invalid args `options` for command `notification.notify`: expected an object"},
      {"notification.notify", {{"options", {{"body", "b"}}}},
       "invalid args `options.title` for command `notification.notify`: missing required key options.title"},
      {"notification.notify", {{"options", {{"title", "t"}, {"body", 3}}}},
       "invalid args `options.body` for command `notification.notify`: expected a string"},
      {"window.set_always_on_top", {{"value", true}},
       "invalid args `label` for command `window.set_always_on_top`: missing required key label"},
      {"window.set_always_on_top", {{"label", "main"}, {"value", "yes"}},
       "invalid args `value` for command `window.set_always_on_top`: expected a boolean"},
      {"window.set_always_on_top", {{"label", "other"}, {"value", true}}, "window not found: other"},
      {"window.set_close_guard", {{"value", true}},
       "invalid args `label` for command `window.set_close_guard`: missing required key label"},
      {"window.set_close_guard", {{"label", "main"}},
       "invalid args `value` for command `window.set_close_guard`: missing required key value"},
      {"window.set_close_guard", {{"label", "main"}, {"value", 1}},
       "invalid args `value` for command `window.set_close_guard`: expected a boolean"},
      {"window.set_close_guard", {{"label", "other"}, {"value", true}}, "window not found: other"},
      {"window.close_saved", {{"label", "main"}, {"ok", true}},
       "invalid args `request` for command `window.close_saved`: missing required key request"},
      {"window.close_saved", {{"label", "main"}, {"request", -1}, {"ok", true}},
       "invalid args `request` for command `window.close_saved`: expected a whole number"},
      {"window.close_saved", {{"label", "main"}, {"request", "1"}, {"ok", true}},
       "invalid args `request` for command `window.close_saved`: expected a whole number"},
      {"window.close_saved", {{"label", "main"}, {"request", 1}},
       "invalid args `ok` for command `window.close_saved`: missing required key ok"},
      {"window.close_saved", {{"label", "main"}, {"request", 1}, {"ok", false}, {"error", 5}},
       "invalid args `error` for command `window.close_saved`: expected a string"},
  };
  // Each case has its own services and recorder, so the emptiness checks below cannot be upset by
  // an earlier case.
  for (const Case& c : cases) {
    FakeServices services;
    Dispatcher dispatcher(services);
    Recorder r;
    dispatcher.dispatch(kMainPage, make_call(c.command, c.args), r.responder());
    // An argument error is answered at once and exactly once, without waiting for queued work.
    ASSERT_EQ(r.answers.size(), 1u) << c.command;
    EXPECT_FALSE(r.answers[0].second.ok);
    EXPECT_EQ(r.answers[0].second.value, c.error);
    EXPECT_TRUE(services.blocking.empty()) << "no sign-in work starts on an argument error";
    EXPECT_TRUE(services.notifications.empty());
    EXPECT_TRUE(services.on_top.empty());
    EXPECT_TRUE(services.guards.empty());
    EXPECT_TRUE(services.saves.empty());
  }
}

TEST(Dispatcher, TheCloseGuardCommandsCarryThePageThatSentThem) {
  FakeServices services;
  Dispatcher dispatcher(services);
  Recorder r;
  // A page number other than the default, so the checks below can tell that it was passed on from
  // the caller.
  const Caller page3{"main", "mossbright://app", 3};
  dispatcher.dispatch(page3, make_call("window.set_close_guard", {{"label", "main"}, {"value", true}}, 1), r.responder());
  dispatcher.dispatch(page3, make_call("window.set_close_guard", {{"label", "main"}, {"value", false}}, 2), r.responder());
  dispatcher.dispatch(page3, make_call("window.close_saved", {{"label", "main"}, {"request", 1}, {"ok", true}}, 3),
                      r.responder());
  const std::string long_error = std::string(498, 'x') + "\u00e9\u00e9";  // cut between whole characters
  dispatcher.dispatch(page3,
                      make_call("window.close_saved",
                                {{"label", "main"}, {"request", 1}, {"ok", false}, {"error", long_error}}, 4),
                      r.responder());
  // The arguments are valid, so this call does reach the services; the error comes from there,
  // since the fake awaits request 1 and not 9.
  dispatcher.dispatch(page3, make_call("window.close_saved", {{"label", "main"}, {"request", 9}, {"ok", true}}, 5),
                      r.responder());
  ASSERT_EQ(r.answers.size(), 5u);
  // The fourth call reports a failed save with ok false, yet the command itself succeeds: passing
  // on bad news is not an error of the call.
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(r.answers[i].second.ok) << i;
    EXPECT_TRUE(r.answers[i].second.value.is_null()) << i;
  }
  EXPECT_FALSE(r.answers[4].second.ok);
  EXPECT_EQ(r.answers[4].second.value, "no save of request 9 is awaited");
  EXPECT_EQ(services.guards, (std::vector<std::pair<std::uint64_t, bool>>{{3, true}, {3, false}}));
  // Three, not two: calls 3, 4 and 5 all reached the services, the refused one included.
  ASSERT_EQ(services.saves.size(), 3u);
  EXPECT_EQ(services.saves[0].page, 3u);
  EXPECT_TRUE(services.saves[0].ok);
  EXPECT_FALSE(services.saves[1].ok);
  // The text sent is 498 + 2 + 2 = 502 bytes, as each é takes two in UTF-8. What arrives is 498 +
  // 2 = 500 bytes: the second é is gone whole, and no half of it is left behind.
  EXPECT_EQ(services.saves[1].error, std::string(498, 'x') + "\xC3\xA9");
}

TEST(Dispatcher, APageCannotGuardAnotherWindow) {
  // Even a window that exists: a page speaks for the window that shows it.
  class TwoWindows : public FakeServices {
   public:
    // With "other" reported as existing, the refusal must come from comparing the label with the
    // caller's own window.
    bool has_window(std::string_view label) const override { return label == "main" || label == "other"; }
  } services;
  Dispatcher dispatcher(services);
  Recorder r;
  dispatcher.dispatch(kMainPage, make_call("window.set_close_guard", {{"label", "other"}, {"value", true}}), r.responder());
  ASSERT_EQ(r.answers.size(), 1u);
  // The same text as for a window that does not exist, so the page cannot tell the two cases
  // apart.
  EXPECT_EQ(r.answers[0].second.value, "window not found: other");
  EXPECT_TRUE(services.guards.empty());
}

// The ids run from 1 to 5 in the order of the calls, and nothing here is queued, so answer i must
// carry id i + 1. Commands with nothing to report succeed with null; the two permission commands
// answer with different types, a boolean and the text "granted".
TEST(Dispatcher, CommandsAnswerAsThePageExpects) {
  FakeServices services;
  Dispatcher dispatcher(services);
  Recorder r;
  dispatcher.dispatch(kMainPage, make_call("notification.is_permission_granted", Json::object(), 1), r.responder());
  dispatcher.dispatch(kMainPage, make_call("notification.request_permission", Json::object(), 2), r.responder());
  dispatcher.dispatch(kMainPage, make_call("notification.notify", {{"options", {{"title", "Focus complete"}, {"body", "25 minutes"}}}}, 3),
                      r.responder());
  dispatcher.dispatch(kMainPage, make_call("window.set_always_on_top", {{"label", "main"}, {"value", true}}, 4), r.responder());
  dispatcher.dispatch(kMainPage, make_call("window.set_always_on_top", {{"label", "main"}, {"value", false}}, 5), r.responder());
  ASSERT_EQ(r.answers.size(), 5u);
  EXPECT_EQ(r.answers[0].second.value, true);
  EXPECT_EQ(r.answers[1].second.value, "granted");
  EXPECT_TRUE(r.answers[2].second.ok);
  EXPECT_TRUE(r.answers[2].second.value.is_null());
  EXPECT_EQ(services.notifications, (std::vector<std::pair<std::string, std::string>>{{"Focus complete", "25 minutes"}}));
  EXPECT_EQ(services.on_top, (std::vector<bool>{true, false}));
  for (std::uint64_t i = 0; i < 5; ++i) EXPECT_EQ(r.answers[i].first, i + 1);
}

// Dispatch must return with the sign-in queued but not started, as it would otherwise block the
// caller's thread. Running the queue then gives one answer under the original id 9, and the client
// id and secret arrive in that order.
TEST(Dispatcher, SignInRunsOffTheCallerAndAnswersOnce) {
  FakeServices services;
  Dispatcher dispatcher(services);
  Recorder r;
  dispatcher.dispatch(kMainPage, make_call("google_login", {{"clientId", "cid"}, {"clientSecret", "sec"}}, 9),
                      r.responder());
  EXPECT_TRUE(r.answers.empty()) << "the answer waits for the blocking work";
  ASSERT_EQ(services.blocking.size(), 1u);
  services.run_pending();
  ASSERT_EQ(r.answers.size(), 1u);
  EXPECT_EQ(r.answers[0].first, 9u);
  EXPECT_FALSE(r.answers[0].second.ok);
  EXPECT_EQ(r.answers[0].second.value, "Sign-in timed out.") << "the error value is the plain text";
  EXPECT_EQ(services.logins, (std::vector<std::pair<std::string, std::string>>{{"cid", "sec"}}));
}

TEST(Dispatcher, ADroppedCallIsStillAnsweredExactlyOnce) {
  FakeServices services;
  Dispatcher dispatcher(services);
  Recorder r;
  dispatcher.dispatch(kMainPage, make_call("google_login", {{"clientId", "a"}, {"clientSecret", "b"}}), r.responder());
  // Destroys the work and its continuation without running either. The answer is produced during
  // this call, so a page waiting for it is not left hanging when the host discards a job.
  services.blocking.clear();  // the pool went away with the job
  ASSERT_EQ(r.answers.size(), 1u);
  EXPECT_FALSE(r.answers[0].second.ok);
  EXPECT_EQ(r.answers[0].second.value, "the host dropped this call");
}

// An answer is matched to its call by id. Text that does not parse has none, so handle returns the
// error to its own caller and leaves the responder alone. The second message shows that a call
// without args goes through.
TEST(Dispatcher, MessagesWithoutACallAreNotAnswered) {
  FakeServices services;
  Dispatcher dispatcher(services);
  Recorder r;
  EXPECT_FALSE(dispatcher.handle(kMainPage, "not json", r.responder()).ok());
  EXPECT_TRUE(r.answers.empty());
  EXPECT_TRUE(dispatcher.handle(kMainPage, R"({"id":4,"cmd":"notification.request_permission"})", r.responder()).ok());
  ASSERT_EQ(r.answers.size(), 1u);
  EXPECT_EQ(r.answers[0].first, 4u);
}

// The answer goes back as a script; whatever the value holds, it must stay
// one inert JSON literal.
TEST(SettleScript, ValuesCannotRunAsScript) {
  // Each text tries another way out of the literal: closing the string and the call, closing the
  // script element, the line separators U+2028 and U+2029 that older JavaScript did not allow in
  // strings, backslashes and template syntax, and a byte that is not UTF-8. The object and the
  // array check that structured values survive as well.
  const std::vector<Json> values{
      "\"); alert(1); (\"",
      "</script><script>alert(1)</script>",
      "line\u2028separator\u2029",
      "back\\slash `${x}`",
      Json{{"id_token", "a\"b"}, {"access_token", nullptr}},
      Json::array({1, "two", false}),
      std::string("bad \xFF utf8"),
  };
  const std::string prefix = "globalThis.__mbSettle(12,true,";
  for (const Json& v : values) {
    const std::string script = settle_script(12, Answer::success(v));
    ASSERT_TRUE(script.starts_with(prefix)) << script;
    ASSERT_TRUE(script.ends_with(");")) << script;
    // Cuts off the prefix and the two closing characters ");", which leaves the value alone: for a
    // text value, the quotes and what is between them.
    const std::string literal = script.substr(prefix.size(), script.size() - prefix.size() - 2);
    // Read as unsigned char, because bytes from 0x80 up would be negative where char is signed and
    // would pass the comparison.
    for (unsigned char c : literal) EXPECT_LT(c, 0x80) << "non-ASCII reaches the script: " << script;
    // The last argument turns exceptions off, so a malformed literal comes back as a discarded
    // value and is reported by the check below.
    const Json back = Json::parse(literal, nullptr, false);
    ASSERT_FALSE(back.is_discarded()) << literal;
    // The one value that cannot come back unchanged: JSON text must be UTF-8, so the lone 0xFF is
    // replaced by U+FFFD, the bytes EF BF BD. The others must be equal after the round trip.
    if (v.is_string() && v.get<std::string>().find('\xFF') != std::string::npos) {
      EXPECT_EQ(back, "bad \xEF\xBF\xBD utf8");
    } else {
      EXPECT_EQ(back, v);
    }
  }
  EXPECT_EQ(settle_script(3, Answer::failure("nope")), R"(globalThis.__mbSettle(3,false,"nope");)");
}

TEST(PageScripts, CarryTheWindowLabelAndHostFactsAsLiterals) {
  const std::string page = page_world_script("main");
  EXPECT_NE(page.find(R"(windowLabel: "main")"), std::string::npos);
  // The placeholder must be gone everywhere, not just in the one spot checked above.
  EXPECT_EQ(page.find("__LABEL__"), std::string::npos);
  // Host facts must be an object; for an array there is no script at all rather than one that
  // defines a wrong value.
  EXPECT_EQ(host_info_script(Json::array()), "");
  const std::string info = host_info_script({{"cloudUrl", "http://127.0.0.1:4000"}});
  // A property made by defineProperty without further flags can be neither reassigned nor
  // redefined, and freeze does the same for the fields inside, so scripts on the page cannot alter
  // these facts.
  EXPECT_EQ(info, "Object.defineProperty(window,'__MB_HOST__',{value:Object.freeze({\"cloudUrl\":\"http://127.0.0.1:4000\"})});\n");
  EXPECT_NE(bridge_world_script().find("messageHandlers.mbBridge"), std::string::npos);
  // The scripts are tied together by name alone: host_event_script calls __mbHostEvent, so the
  // bridge script has to mention exactly that name.
  EXPECT_NE(bridge_world_script().find("__mbHostEvent"), std::string::npos);
  EXPECT_NE(page.find("onHostEvent"), std::string::npos);
}

TEST(PageScripts, HostEventsAreInertLiterals) {
  EXPECT_EQ(host_event_script("close.save", {{"request", 2}}),
            R"(globalThis.__mbHostEvent("close.save",{"request":2});)");
  const std::string name = "x\");alert(1);//";
  // Put between quotes without escaping, this name would end the string and the call, run alert
  // and comment out the rest, so the name needs encoding as much as the value does.
  const Json value = "</script>\u2028";
  const std::string script = host_event_script(name, value);
  const std::string prefix = "globalThis.__mbHostEvent(";
  ASSERT_TRUE(script.starts_with(prefix)) << script;
  ASSERT_TRUE(script.ends_with(");")) << script;
  for (unsigned char c : script) EXPECT_LT(c, 0x80) << script;
  // The arguments read back as one JSON array: nothing else runs.
  const Json args = Json::parse("[" + script.substr(prefix.size(), script.size() - prefix.size() - 2) + "]", nullptr, false);
  ASSERT_FALSE(args.is_discarded()) << script;
  // Equality with this two-element array shows that the name stayed one string: had it broken out,
  // the text would not have parsed or would have read back differently.
  EXPECT_EQ(args, Json::array({name, value}));
}

}  // namespace
