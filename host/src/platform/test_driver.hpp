// Extra controls of a shell that only the test-hook build of the host uses
// (see platform/gtk/test_control.cpp): drive the page as a student would.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "platform/shell.hpp"

namespace mb::platform {

class TestDriver {
 public:
  virtual ~TestDriver() = default;
  // Runs a function body (it may await) in the page's own world; the
  // result as JSON text.
  virtual void eval_in_page(std::string script, std::function<void(host::Result<std::string>)> done) = 0;
  virtual void load_url(const std::string& url) = 0;
  virtual std::string window_title() const = 0;
  // Asks to close the window as the student does (the close request runs).
  virtual void close_window() = 0;
  // The question a native dialog shows now, if any.
  virtual std::optional<Question> shown_question() const = 0;
  // Presses button `index` of the shown question; false when none is shown.
  virtual bool answer_question(std::size_t index) = 0;
  // Called with the page's URI each time a page has finished loading.
  virtual void on_load_finished(std::function<void(const std::string& uri)> callback) = 0;
};

}  // namespace mb::platform

namespace mb::platform {

// Test-hook builds only: reads one JSON request per line on stdin
// ({"id":1,"op":"eval"|"load"|"title"|"close"|"question"|"answer", ...};
// "question" answers {title, text, buttons} of the dialog shown or null,
// "answer" {"button": index} presses one of its buttons) and writes one JSON
// answer per line on stdout ({"id":1,"ok":true,"value":...}), plus events
// ({"event":"ready"}, {"event":"load-finished","uri":...}).
void start_test_control(TestDriver& driver);

// Test-hook builds only: a document-start script that keeps every console
// message of the page (and uncaught errors) in `window.__MB_CONSOLE__` as
// {level, text}, so a test can read what the page printed.
std::string console_capture_script();

}  // namespace mb::platform
