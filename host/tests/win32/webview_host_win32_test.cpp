// The WebView2 wiring, driven through the test double of the runtime as the
// runtime would drive it.
#include <gtest/gtest.h>

#include <map>

#include "assets/asset_table.hpp"
#include "core/identity.hpp"
#include "fake_webview2.hpp"
#include "fixture_table.hpp"
#include "platform/win32/main_window.hpp"
#include "platform/win32/webview_host.hpp"

namespace {

using namespace mb;
using platform::win32::WebViewHost;
using test::webview2::FakeBrowser;
using platform::win32::ComPtr;

// Three files with different bodies, so a test can tell from the answer which one was served. The
// keys begin with a slash, as request paths do. There is no entry for a bare /stats: the table has
// to find /stats/index.html for it.
std::map<std::string, std::string> app_files() {
  return {{"/index.html", "<!doctype html><title>start</title>"},
          {"/stats/index.html", "<!doctype html><title>stats</title>"},
          {"/_next/app.js", "console.log(1)"}};
}

// Holds a real main window, the double and the host under test, with one recorder per host
// callback. The host exists only after start(), so a test can first arrange a failure or hold back
// script ids. Members are destroyed in reverse order: the host goes before the double and the
// window whose handle it was given, and the table goes before the fixture that its initialiser
// reads.
class WebViewHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = platform::win32::MainWindow::create(host::kMainWindow, {});
    // A fatal failure in SetUp keeps the test body from running, so no test meets a null window.
    ASSERT_TRUE(made) << made.error();
    window = std::move(made).value();
    browser = std::make_shared<FakeBrowser>();
  }

  // A web view with the app's table behind its scheme, brought up.
  void start(std::vector<std::string> startup = {"/* page world */"}) {
    // The callbacks capture the fixture and are moved into the host, so what they record is read
    // from the fixture's members, not from the host.
    platform::win32::WebViewEvents events;
    events.serve = [this](std::string_view path) {
      // Recorded before the throw below, so a failing lookup still shows which path was asked for.
      served_paths.emplace_back(path);
      if (path == "/throws") throw std::runtime_error("the table broke");
      return table.serve(path);
    };
    events.message = [this](const platform::PageMessage& m) { messages.push_back(m); };
    events.foreign = [this](const std::string& url) { foreign.push_back(url); };
    events.title = [this](const std::string& t) { titles.push_back(t); };
    events.failed = [this](const std::string& e) { failures.push_back(e); };
    host = std::make_unique<WebViewHost>(
        window->handle(),
        platform::win32::WebViewOptions{.window_label = "main",
                                        .user_data_folder = L"C:\\profile",
                                        .javascript = true,
                                        .developer_tools = false,
                                        .startup_scripts = std::move(startup)},
        std::move(events));
    // start() only sets the work going: the double queues the runtime's completions, and settle()
    // delivers them. Without the settle the host would not be ready yet.
    host->start(browser->factory());
    browser->settle();
  }

  mb::testing::FixtureTable fixture{app_files()};
  assets::AssetTable table{fixture.table()};
  std::unique_ptr<platform::win32::MainWindow> window;
  std::shared_ptr<FakeBrowser> browser;
  std::unique_ptr<WebViewHost> host;
  std::vector<std::string> served_paths;
  std::vector<platform::PageMessage> messages;
  std::vector<std::string> foreign;
  std::vector<std::string> titles;
  std::vector<std::string> failures;
};

// The double starts with every setting TRUE and the view hidden. The settings expected to be off,
// and the visibility, therefore prove that the host changed them.
TEST_F(WebViewHostTest, ComesUpWithTheAppsSettingsInsideTheWindow) {
  start();
  ASSERT_TRUE(host->ready());
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(browser->parent, window->handle());
  EXPECT_EQ(browser->user_data_folder, L"C:\\profile");
  EXPECT_EQ(browser->filters, std::vector<std::string>{"mossbright://*"});
  EXPECT_TRUE(browser->settings.script);
  EXPECT_TRUE(browser->settings.web_message);
  EXPECT_FALSE(browser->settings.zoom);
  EXPECT_FALSE(browser->settings.dev_tools);
  EXPECT_FALSE(browser->settings.host_objects);
  EXPECT_TRUE(browser->visible);  // never hidden, so its timers are not throttled
  // Sizes are compared rather than edges, so the check doesn't depend on where either rectangle
  // has its origin.
  const RECT client = window->client_bounds();
  EXPECT_EQ(browser->bounds.right - browser->bounds.left, client.right - client.left);
  EXPECT_EQ(browser->bounds.bottom - browser->bounds.top, client.bottom - client.top);
}

// Reads the options back through the SDK's own getters, as the runtime does when the environment
// is made. Custom schemes and browser extensions sit on later versions of the options interface,
// hence the QueryInterface calls.
TEST_F(WebViewHostTest, TheEnvironmentRegistersTheAppSchemeAndKeepsTimersOnTime) {
  start();
  ComPtr<ICoreWebView2EnvironmentOptions4> schemes;
  ASSERT_TRUE(SUCCEEDED(browser->options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4,
                                                          reinterpret_cast<void**>(schemes.GetAddressOf()))));
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** list = nullptr;
  ASSERT_TRUE(SUCCEEDED(schemes->GetCustomSchemeRegistrations(&count, &list)));
  ASSERT_EQ(count, 1u);
  ComPtr<ICoreWebView2CustomSchemeRegistration> scheme;
  // The getter hands over a reference with each entry. Attach takes it without adding another, so
  // the ComPtr releases it exactly once. The array is a separate allocation and is freed on its
  // own.
  scheme.Attach(list[0]);
  CoTaskMemFree(list);
  EXPECT_EQ(platform::win32::read_string([&](LPWSTR* v) { return scheme->get_SchemeName(v); }), "mossbright");
  // Both start as the opposite of what is expected, so a getter that writes nothing fails the
  // test.
  BOOL secure = FALSE, authority = FALSE;
  scheme->get_TreatAsSecure(&secure);
  scheme->get_HasAuthorityComponent(&authority);
  EXPECT_TRUE(secure);
  EXPECT_TRUE(authority);
  UINT32 origins = 0;
  LPWSTR* allowed = nullptr;
  ASSERT_TRUE(SUCCEEDED(scheme->GetAllowedOrigins(&origins, &allowed)));
  ASSERT_EQ(origins, 1u);
  EXPECT_STREQ(allowed[0], L"mossbright://app");
  // The string goes first, because its pointer is read from the array that the next line frees.
  CoTaskMemFree(allowed[0]);
  CoTaskMemFree(allowed);

  const std::string args =
      platform::win32::read_string([&](LPWSTR* v) { return browser->options->get_AdditionalBrowserArguments(v); });
  EXPECT_NE(args.find("--disable-background-timer-throttling"), std::string::npos);
  EXPECT_NE(args.find("--disable-backgrounding-occluded-windows"), std::string::npos);
  ComPtr<ICoreWebView2EnvironmentOptions6> extensions;
  ASSERT_TRUE(SUCCEEDED(browser->options->QueryInterface(IID_ICoreWebView2EnvironmentOptions6,
                                                          reinterpret_cast<void**>(extensions.GetAddressOf()))));
  // Starts TRUE, so only a getter that really writes FALSE passes.
  BOOL on = TRUE;
  extensions->get_AreBrowserExtensionsEnabled(&on);
  EXPECT_FALSE(on);
}

TEST_F(WebViewHostTest, AnswersSchemeRequestsFromTheTable) {
  start();
  struct Case {
    std::string uri;
    int status;
    std::string path;  // what the table was asked for, "" when it was not asked
    std::string body;
    std::string type;
  };
  const Case cases[] = {
      {"mossbright://app/", 200, "/", "<!doctype html><title>start</title>", "text/html; charset=utf-8"},
      {"mossbright://app", 200, "/", "<!doctype html><title>start</title>", "text/html; charset=utf-8"},
      {"mossbright://app/stats?tab=week#top", 200, "/stats", "<!doctype html><title>stats</title>",
       "text/html; charset=utf-8"},
      {"mossbright://app/_next/app.js", 200, "/_next/app.js", "console.log(1)", "text/javascript; charset=utf-8"},
      // Nothing climbs out of the table: an unknown path is the start page.
      {"mossbright://app/../../windows/win.ini", 200, "/../../windows/win.ini",
       "<!doctype html><title>start</title>", "text/html; charset=utf-8"},
      {"mossbright://app/%2e%2e%5cwin.ini", 200, "/%2e%2e%5cwin.ini", "<!doctype html><title>start</title>",
       "text/html; charset=utf-8"},
      // Another host of the scheme is another origin: not the app.
      {"mossbright://evil/index.html", 404, "", "Not found", "text/plain; charset=utf-8"},
      {"mossbright://app.evil/", 404, "", "Not found", "text/plain; charset=utf-8"},
      {"mossbright://app/throws", 500, "/throws", "the table broke", "text/plain; charset=utf-8"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so the check on the path sees this request alone.
    served_paths.clear();
    const auto r = browser->request(c.uri);
    EXPECT_EQ(r.status, c.status) << c.uri;
    EXPECT_EQ(r.body, c.body) << c.uri;
    EXPECT_NE(r.headers.find("Content-Type: " + c.type), std::string::npos) << c.uri << ": " << r.headers;
    // The length is that of the expected body: console.log(1) has 14 characters, so the header
    // must contain "Content-Length: 14".
    EXPECT_NE(r.headers.find("Content-Length: " + std::to_string(c.body.size())), std::string::npos) << c.uri;
    EXPECT_EQ(r.reason, c.status == 200 ? "OK" : c.status == 404 ? "Not Found" : "Internal Server Error");
    if (c.path.empty()) {
      // An empty path marks an address outside the app's origin. The 404 must then come from the
      // host itself, without the table being consulted.
      EXPECT_TRUE(served_paths.empty()) << c.uri;
    } else {
      EXPECT_EQ(served_paths, std::vector<std::string>{c.path}) << c.uri;
    }
  }
}

// A blob address counts as the app's when the origin inside it is the app's. The right scheme with
// another host does not.
TEST_F(WebViewHostTest, KeepsTheTopFrameOnTheAppAndHandsOtherAddressesOn) {
  start();
  struct Case {
    std::string uri;
    bool cancelled;
  };
  const Case cases[] = {
      {"mossbright://app/rooms/", false},
      {"blob:mossbright://app/1234", false},
      {"https://example.com/", true},
      {"http://127.0.0.1:3000/", true},
      {"mossbright://elsewhere/", true},
      {"file:///C:/Windows/win.ini", true},
  };
  for (const Case& c : cases) {
    foreign.clear();
    EXPECT_EQ(browser->navigation_cancelled(c.uri), c.cancelled) << c.uri;
    // Whole lists are compared: a cancelled address is handed on once and unchanged, and an
    // allowed one not at all.
    EXPECT_EQ(foreign, c.cancelled ? std::vector<std::string>{c.uri} : std::vector<std::string>{}) << c.uri;
  }
}

// commit() puts a page in place without asking the navigation handler first, so the host can
// notice it only once it is loading. Its answer is a navigation to the start page, which settle()
// carries out.
TEST_F(WebViewHostTest, APageThatGotInWithoutANavigationBringsTheAppBack) {
  start();
  browser->commit("about:blank");
  browser->settle();
  EXPECT_EQ(browser->navigations.back(), "mossbright://app/");
  EXPECT_EQ(browser->source, "mossbright://app/");
}

// Marking the request as handled keeps the runtime from opening a window of its own. An app
// address is simply dropped, while a foreign one is also passed to the foreign callback.
TEST_F(WebViewHostTest, RefusesEveryNewWindow) {
  start();
  EXPECT_TRUE(browser->new_window_handled("mossbright://app/stats/"));
  EXPECT_TRUE(foreign.empty());
  EXPECT_TRUE(browser->new_window_handled("https://example.com/help"));
  EXPECT_EQ(foreign, std::vector<std::string>{"https://example.com/help"});
}

// The answer has to be an explicit DENY: with the default state the runtime may ask the user
// itself.
TEST_F(WebViewHostTest, RefusesEveryPermission) {
  start();
  for (auto kind : {COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, COREWEBVIEW2_PERMISSION_KIND_CAMERA,
                    COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS,
                    COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ}) {
    EXPECT_EQ(browser->permission(kind, "mossbright://app/"), COREWEBVIEW2_PERMISSION_STATE_DENY) << kind;
  }
}

TEST_F(WebViewHostTest, PassesOnMessagesWithTheOriginTheEngineReports) {
  start();
  host->navigate("mossbright://app/");
  browser->settle();
  // Page numbers count the loads that were committed. Bringing the view up loads nothing, so this
  // first navigation is page 1.
  ASSERT_EQ(host->page(), 1u);

  browser->message("mossbright://app/", R"({"id":1,"cmd":"window.is_always_on_top","args":{}})");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].window_label, "main");
  EXPECT_EQ(messages[0].origin, "mossbright://app");
  EXPECT_EQ(messages[0].page, 1u);
  EXPECT_EQ(messages[0].body, R"({"id":1,"cmd":"window.is_always_on_top","args":{}})");

  // Not a string: not the bridge's.
  browser->message("mossbright://app/", std::nullopt);
  // Sent by another document than the one shown (a child frame's, or one
  // replaced meanwhile): not the app's call.
  browser->message("https://example.com/", "{}");
  // Still the one message from before, so both of the last two were dropped.
  EXPECT_EQ(messages.size(), 1u);

  // A foreign page in the top frame (it got there somehow): the message
  // carries that page's origin, which the dispatcher refuses.
  browser->source = "https://example.com/";
  // Here the sender is also the document shown, so the host lets the message through. Refusing it
  // is left to the receiver, which needs the true origin for that.
  browser->message("https://example.com/", R"({"id":2,"cmd":"google_login","args":{}})");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].origin, "https://example.com");
}

// An answer names the page load that asked. Request ids may repeat from one page to the next, so a
// late answer could otherwise settle a call of the wrong page.
TEST_F(WebViewHostTest, AnswersOnlyThePageLoadThatAsked) {
  start();
  host->navigate("mossbright://app/");
  browser->settle();
  host->answer(1, "globalThis.__mbSettle(1,true,null);");
  // This commit makes it page 2 at once, with no settle needed, so the next answer for page 1 is
  // out of date.
  browser->commit("mossbright://app/stats/");
  host->answer(1, "globalThis.__mbSettle(2,true,null);");  // for the page before: dropped
  EXPECT_EQ(browser->executed, std::vector<std::string>{"globalThis.__mbSettle(1,true,null);"});
}

TEST_F(WebViewHostTest, InjectsEveryScriptGuardedBeforeThePageLoads) {
  // Set before start(), so that even the startup scripts wait for their ids.
  browser->hold_script_ids = true;
  start({"/* console */", "/* page world */"});
  host->set_host_info_script("Object.defineProperty(window,'__MB_HOST__',{value:1});");
  host->navigate("mossbright://app/");
  browser->settle();
  // No page loads before every script is in place.
  EXPECT_TRUE(browser->navigations.empty());
  // Two startup scripts, the host's own one that uses chrome.webview, and the host-info script.
  // All were handed over without waiting for an earlier id, and they are listed in the order they
  // were added.
  ASSERT_EQ(browser->scripts.size(), 4u);
  EXPECT_NE(browser->scripts[0].text.find("/* console */"), std::string::npos);
  EXPECT_NE(browser->scripts[1].text.find("/* page world */"), std::string::npos);
  EXPECT_NE(browser->scripts[2].text.find("chrome.webview"), std::string::npos);
  EXPECT_NE(browser->scripts[3].text.find("__MB_HOST__"), std::string::npos);
  for (const auto& s : browser->scripts) {
    // rfind with position 0 can match only at the start, so this tests for a prefix. The runtime
    // runs such scripts in child frames and foreign documents too, and the guard limits them to
    // the app's top frame.
    EXPECT_EQ(s.text.rfind("if (window.top === window && window.location.origin === 'mossbright://app') {", 0), 0u)
        << s.text;
  }
  browser->release_script_ids();
  browser->settle();
  // The navigation asked for earlier was kept and is made once, after the last id has come.
  EXPECT_EQ(browser->navigations, std::vector<std::string>{"mossbright://app/"});
}

// A script can be removed only by its id, which arrives later. The first script's id is known when
// it is replaced, so it can go at once. The second is replaced while its id is still on the way,
// so the host must remember to remove it on arrival.
TEST_F(WebViewHostTest, AHostInfoScriptReplacedBeforeItsIdArrivedIsRemovedWhenItDoes) {
  start();
  host->set_host_info_script("/* first cloud */");
  browser->settle();
  ASSERT_EQ(browser->scripts.back().text.find("/* first cloud */") != std::string::npos, true);
  // A copy, since adding further scripts may move the vector's elements.
  const std::string first = browser->scripts.back().id;

  browser->hold_script_ids = true;
  host->set_host_info_script("/* second cloud */");
  // The double knows the id as soon as the script is added. The host learns it only on release.
  const std::string second = browser->scripts.back().id;
  host->set_host_info_script("/* third cloud */");  // before the second's id came
  const std::string third = browser->scripts.back().id;
  host->navigate("mossbright://app/");
  browser->release_script_ids();
  browser->settle();

  // An id that isn't in the list also gives false. The ids used below were all read from the list,
  // so false means the script is still in place.
  auto removed = [&](const std::string& id) {
    for (const auto& s : browser->scripts) {
      if (s.id == id) return s.removed;
    }
    return false;
  };
  EXPECT_TRUE(removed(first));
  EXPECT_TRUE(removed(second));
  EXPECT_FALSE(removed(third));
  EXPECT_EQ(browser->navigations, std::vector<std::string>{"mossbright://app/"});
}

TEST_F(WebViewHostTest, TheTitleFollowsThePage) {
  start();
  browser->commit("mossbright://app/stats/", "Stats · Mossbright");
  EXPECT_EQ(titles.back(), "Stats · Mossbright");
}

TEST_F(WebViewHostTest, AnEnvironmentThatFailsIsReported) {
  // ERROR_ACCESS_DENIED is 5, and HRESULT_FROM_WIN32 puts it under 0x8007, which gives the
  // 0x80070005 looked for below. It is set before start(), which asks for the environment.
  browser->environment_result = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  start();
  EXPECT_FALSE(host->ready());
  // Exactly one report: a failure must be neither lost nor repeated.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("0x80070005"), std::string::npos) << failures[0];
}

TEST(AppPath, TakesThePathOfTheAppsOriginOnly) {
  using platform::win32::app_path_of;
  EXPECT_EQ(app_path_of("mossbright://app/rooms/?q=1"), "/rooms/");
  EXPECT_EQ(app_path_of("mossbright://app#x"), "/");
  EXPECT_EQ(app_path_of("mossbright://app:80/"), std::nullopt);
  EXPECT_EQ(app_path_of("mossbright://application/"), std::nullopt);
  EXPECT_EQ(app_path_of("https://app/"), std::nullopt);
  EXPECT_EQ(app_path_of(""), std::nullopt);
}

}  // namespace
