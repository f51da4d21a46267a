// The shell of mossbright-testhooks.exe: the real Win32 shell with the test
// double standing in for the WebView2 runtime (which cannot run here), and
// a control channel on stdin/stdout for the desktop tests under Wine. One
// JSON request per line ({"id":1,"op":...}), one JSON answer per line
// ({"id":1,"ok":true,"value":...}), plus events: {"event":"ready"} once the
// first page has loaded, {"event":"answer","script":...} for each answer
// the host sends the page.
//   op "message" {"body": text}  the page posts `body` to the bridge
//   op "state"                   the window: title, topmost, iconic, visible, foreground
//   op "host-info"               the host-info script the page would get
//   op "request" {"uri": text}   the scheme's answer: status and body size
//   op "close"                   closes the window as the student would
//   op "question"                the question a dialog shows ({title, text, buttons}) or null
//   op "answer" {"button": N}    presses button N of that dialog
#include <cstdio>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "fake_webview2.hpp"
#include "platform/win32/win32_shell.hpp"

namespace mb::platform {
namespace {

using Json = nlohmann::json;
using test::webview2::FakeBrowser;

std::mutex out_mutex;

void write_line(const Json& line) {
  const std::string text = line.dump(-1, ' ', true, Json::error_handler_t::replace) + "\n";
  std::lock_guard lock(out_mutex);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

class TestHooksShell final : public win32::Win32Shell {
 public:
  explicit TestHooksShell(std::shared_ptr<FakeBrowser> browser)
      : Win32Shell(browser->factory()), browser_(std::move(browser)) {}

  void answer_page(std::string_view label, std::uint64_t page, std::string script) override {
    const std::size_t before = browser_->executed.size();
    Win32Shell::answer_page(label, page, std::move(script));
    for (std::size_t i = before; i < browser_->executed.size(); ++i) {
      write_line({{"event", "answer"}, {"script", browser_->executed[i]}});
    }
  }

  void handle(const Json& request) {
    const Json id = request.value("id", Json());
    const std::string op = request.value("op", "");
    auto reply = [&](bool ok, const Json& value) { write_line({{"id", id}, {"ok", ok}, {"value", value}}); };
    if (op == "message") {
      browser_->message(browser_->source, request.value("body", ""));
      return reply(true, nullptr);
    }
    if (op == "state") {
      auto* w = window();
      if (w == nullptr || !w->exists()) return reply(false, "no window");
      const HWND hwnd = w->handle();
      return reply(true, {{"title", w->title()},
                          {"topmost", w->always_on_top()},
                          {"iconic", IsIconic(hwnd) != FALSE},
                          {"visible", IsWindowVisible(hwnd) != FALSE},
                          {"foreground", GetForegroundWindow() == hwnd}});
    }
    if (op == "host-info") {
      for (const auto& s : browser_->scripts) {
        if (!s.removed && s.text.find("__MB_HOST__") != std::string::npos) return reply(true, s.text);
      }
      return reply(false, "no host-info script");
    }
    if (op == "request") {
      const auto served = browser_->request(request.value("uri", ""));
      return reply(true, {{"status", served.status}, {"headers", served.headers}, {"size", served.body.size()}});
    }
    if (op == "close") {
      if (auto* w = window()) w->close();
      return reply(true, nullptr);
    }
    if (op == "question") {
      const auto shown = shown_question();
      if (!shown) return reply(true, nullptr);
      return reply(true, {{"title", shown->title}, {"text", shown->text}, {"buttons", shown->buttons}});
    }
    if (op == "answer") {
      const Json button = request.value("button", Json());
      if (!button.is_number_integer() || button.get<std::int64_t>() < 0) return reply(false, "button: expected an index");
      const auto shown = shown_question();
      if (!shown) return reply(false, "no question is shown");
      if (button.get<std::size_t>() >= shown->buttons.size()) return reply(false, "no such button");
      // Answered first: pressing a button may end the process.
      reply(true, nullptr);
      answer_question(button.get<std::size_t>());
      return;
    }
    reply(false, "unknown op: " + op);
  }

  // The first finished load means the page and its scripts are in place.
  void page_loaded() {
    if (announced_) return;
    announced_ = true;
    write_line({{"event", "ready"}});
  }

  void start_control() {
    browser_->schedule = [this](std::function<void()> task) { post(std::move(task)); };
    browser_->on_loaded = [this] { page_loaded(); };
    std::thread([this] {
      std::string line;
      while (std::getline(std::cin, line)) {
        const Json request = Json::parse(line, nullptr, false);
        if (!request.is_object()) {
          write_line({{"id", nullptr}, {"ok", false}, {"value", "not a JSON object"}});
          continue;
        }
        post([this, request] { handle(request); });
      }
    }).detach();
  }

  std::shared_ptr<FakeBrowser> browser_;
  bool announced_ = false;
};

}  // namespace

host::Result<std::unique_ptr<Shell>> create_shell(int*, char***) {
  auto browser = std::make_shared<FakeBrowser>();
  auto shell = std::make_unique<TestHooksShell>(browser);
  shell->start_control();
  return std::unique_ptr<Shell>(std::move(shell));
}

}  // namespace mb::platform
