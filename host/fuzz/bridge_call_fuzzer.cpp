// Any page message: parsed, checked and dispatched against a fake host. The
// property: no crash, and every parsed call is answered exactly once.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bridge/dispatcher.hpp"

namespace {

using namespace mb::bridge;

// Completes every operation inside the call itself, without threads or a loop, so all answers
// these services lead to have arrived by the time handle returns.
class Services : public HostServices {
 public:
  bool has_window(std::string_view label) const override { return label == "main"; }
  mb::host::Status set_always_on_top(std::string_view, bool) override { return mb::host::ok_status(); }
  mb::host::Result<bool> is_always_on_top(std::string_view) const override { return false; }
  void show_notification(const std::string&, const std::string&, std::function<void(mb::host::Status)> done) override {
    done(mb::host::ok_status());
  }
  void run_blocking(std::function<Answer()> work, std::function<void(Answer)> then) override { then(work()); }
  Answer google_login(const std::string&, const std::string&) override { return Answer::failure("Sign-in timed out."); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Services services;
  Dispatcher dispatcher(services);
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The same message is tried from two origins under one window label, so origin checks meet it
  // both ways.
  for (const Caller& caller : {Caller{"main", "mossbright://app"}, Caller{"main", "https://example.com"}}) {
    int answers = 0;
    const auto parsed = dispatcher.handle(caller, text, [&](std::uint64_t id, const Answer& a) {
      ++answers;
      (void)settle_script(id, a);
    });
    // Aborts when a parsed message got no answer or several, and also when a refused one got
    // exactly one. The count is reset for each caller.
    if (parsed.ok() != (answers == 1)) std::abort();
  }
  return 0;
}
