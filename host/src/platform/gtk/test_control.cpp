// The test-hook build's control channel on stdin/stdout (see
// platform/test_driver.hpp). Compiled only into mossbright-testhooks.
#include <glib.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/test_driver.hpp"

namespace mb::platform {
namespace {

using Json = nlohmann::json;

// Lets a test drive the app through JSON lines: a watch on the GLib main loop reads a line from
// stdin, handle_line turns it into a driver call, and reply writes the answer to stdout. An eval
// answers from a callback, possibly after later requests, so answers must be matched by id and not
// by order. Load events share the same output. The driver must outlive the watch, which holds only
// its address.
void reply(const Json& id, bool ok, const Json& value) {
  // Indent -1 keeps the answer on one line, as the protocol needs. Invalid UTF-8, say in a page
  // title, is replaced where dump would otherwise throw.
  const std::string line = Json{{"id", id}, {"ok", ok}, {"value", value}}.dump(-1, ' ', true,
                                                                              Json::error_handler_t::replace);
  std::fputs((line + "\n").c_str(), stdout);
  // Stdout is normally fully buffered on a pipe, so without the flush the test could wait for an
  // answer still held here.
  std::fflush(stdout);
}

void handle_line(TestDriver& driver, const std::string& line) {
  // With exceptions off, malformed text gives a discarded value, which is not an object either, so
  // both cases get the same refusal with a null id.
  const Json req = Json::parse(line, nullptr, false);
  if (!req.is_object()) return reply(nullptr, false, "not a JSON object");
  const Json id = req.value("id", Json());
  const std::string op = req.value("op", "");
  if (op == "eval") {
    // The id is captured by value because the callback may run after this function has returned.
    driver.eval_in_page(req.value("script", ""), [id](host::Result<std::string> r) {
      if (!r) return reply(id, false, r.error());
      // The result is parsed so that it nests as JSON: the text [1,2] arrives as an array, not a
      // string. Text that does not parse becomes null.
      const Json v = Json::parse(r.value(), nullptr, false);
      reply(id, true, v.is_discarded() ? Json() : v);
    });
  } else if (op == "load") {
    driver.load_url(req.value("url", ""));
    // Confirms only that the load was requested; its end is reported by the load-finished event.
    reply(id, true, nullptr);
  } else if (op == "title") {
    reply(id, true, driver.window_title());
  } else if (op == "close") {
    // Answered first, since closing the window can end the loop and the process.
    reply(id, true, nullptr);
    driver.close_window();
  } else if (op == "question") {
    const auto shown = driver.shown_question();
    if (!shown) return reply(id, true, nullptr);
    reply(id, true, Json{{"title", shown->title}, {"text", shown->text}, {"buttons", shown->buttons}});
  } else if (op == "answer") {
    const Json button = req.value("button", Json());
    // The sign is checked before the conversion to size_t, where -1 would become a huge index. A
    // float such as 1.0 is refused too.
    if (!button.is_number_integer() || button.get<std::int64_t>() < 0) return reply(id, false, "button: expected an index");
    // Answered first: pressing a button may end the process.
    const auto shown = driver.shown_question();
    if (!shown) return reply(id, false, "no question is shown");
    // Checked before the success answer goes out: with two buttons, 0 and 1 pass and 2 is refused.
    if (button.get<std::size_t>() >= shown->buttons.size()) return reply(id, false, "no such button");
    reply(id, true, nullptr);
    driver.answer_question(button.get<std::size_t>());
  } else {
    reply(id, false, "unknown op");
  }
}

}  // namespace

std::string console_capture_script() {
  // Must run before page scripts, or their earlier output is missed. The original console methods
  // still run, and a failed conversion never breaks the page's call. For example, console.log('a',
  // {b: 1}) is kept as level log with text a {"b":1}.
  return R"js((() => {
  const seen = [];
  Object.defineProperty(window, '__MB_CONSOLE__', { value: seen });
  const show = (v) => {
    if (typeof v === 'string') return v;
    if (v instanceof Error) return String(v.stack || v);
    try { return JSON.stringify(v); } catch { return String(v); }
  };
  for (const level of ['log', 'info', 'warn', 'error', 'debug', 'trace']) {
    const original = console[level];
    console[level] = function (...args) {
      try { seen.push({ level, text: args.map(show).join(' ') }); } catch {}
      return original.apply(this, args);
    };
  }
  addEventListener('error', (e) => seen.push({ level: 'uncaught', text: show(e.error ?? e.message) }));
  addEventListener('unhandledrejection', (e) => seen.push({ level: 'unhandledrejection', text: show(e.reason) }));
})();
)js";
}

void start_test_control(TestDriver& driver) {
  GIOChannel* channel = g_io_channel_unix_new(0);
  g_io_add_watch(
      channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](GIOChannel* source, GIOCondition condition, gpointer data) -> gboolean {
        auto* driver = static_cast<TestDriver*>(data);
        // Input is tested before hang-up, so lines still waiting when stdin closes are read first.
        if ((condition & G_IO_IN) != 0) {
          gchar* text = nullptr;
          gsize length = 0;
          const GIOStatus status = g_io_channel_read_line(source, &text, &length, nullptr, nullptr);
          if (status == G_IO_STATUS_NORMAL && text != nullptr) {
            // Copied so that GLib's buffer can be freed before handle_line runs, which may throw.
            std::string line(text, length);
            g_free(text);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            if (!line.empty()) {
              // An exception must not unwind through GLib's C frames, so it ends here and the
              // watch carries on.
              try {
                handle_line(*driver, line);
              } catch (...) {
              }
            }
            return G_SOURCE_CONTINUE;
          }
          g_free(text);
          if (status == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
        }
        return G_SOURCE_REMOVE;  // stdin closed: the test is gone
      },
      &driver);
  // The watch holds its own reference, so the channel lives until the source is removed.
  g_io_channel_unref(channel);
  driver.on_load_finished([](const std::string& uri) {
    const std::string line =
        Json{{"event", "load-finished"}, {"uri", uri}}.dump(-1, ' ', true, Json::error_handler_t::replace);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  });
  // Sent last, once the watch and the load callback are in place, so a test that waits for it can
  // start sending at once.
  std::puts(R"({"event":"ready"})");
  std::fflush(stdout);
}

}  // namespace mb::platform
