// The Win32 shell with the test double in place of the WebView2 runtime:
// the window from the table, always-on-top, the hand-over's restore and
// focus, tasks posted from other threads, notifications and their clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>
#include <thread>

#include "core/identity.hpp"
#include "core/text_win32.hpp"
#include "core/window_config.hpp"
#include "fake_webview2.hpp"
#include "platform/win32/win32_shell.hpp"

namespace {

using namespace mb;
using platform::win32::Win32Shell;
using test::webview2::FakeBrowser;

// Runs the real shell on the test's own thread. The double's completions go through shell->post(),
// so nothing the runtime reports arrives until the test turns the loop, with settle() or run().
// The shell is declared after the double and is destroyed first.
class Win32ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser = std::make_shared<FakeBrowser>();
    shell = std::make_unique<Win32Shell>(browser->factory());
    // The runtime's completions arrive through the window's loop.
    browser->schedule = [this](std::function<void()> task) { shell->post(std::move(task)); };
  }

  // Returns the status instead of asserting, so that a test can also expect a refusal.
  host::Status create() {
    platform::WindowSetup setup{.window = host::kMainWindow,
                                .web_view = host::kMainWebView,
                                .folders = {.data = "C:\\users\\student\\data", .cache = "C:\\users\\student\\cache"},
                                .page_world_script = "/* page */",
                                .bridge_world_script = "/* not used on this platform */"};
    return shell->create_window(setup);
  }
  // Valid only between create() and the closing of the window. Tests that close it ask
  // has_window() afterwards instead.
  HWND hwnd() const { return shell->window()->handle(); }
  // Delivers what the runtime reported so far (the environment, then the
  // controller, each on its own turn of the loop).
  void settle() {
    // A task that runs on one turn may post the next one, so a single turn isn't enough. The fixed
    // count ends the loop even if a task keeps posting itself.
    for (int turn = 0; turn < 10; ++turn) shell->run_posted_tasks();
  }

  std::shared_ptr<FakeBrowser> browser;
  std::unique_ptr<Win32Shell> shell;
};

TEST_F(Win32ShellTest, CreatesTheMainWindowFromTheTable) {
  ASSERT_TRUE(create());
  settle();
  EXPECT_TRUE(shell->has_window("main"));
  EXPECT_FALSE(shell->has_window("other"));
  EXPECT_EQ(shell->window()->title(), "Mossbright");
  EXPECT_TRUE(IsWindowVisible(hwnd()));
  EXPECT_NE(SendMessageW(hwnd(), WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_NE(SendMessageW(hwnd(), WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(GetWindowLongPtrW(hwnd(), GWL_STYLE) & WS_OVERLAPPEDWINDOW, 0);

  // 1200 × 800 logical pixels inside, at the system's scale.
  const UINT dpi = GetDpiForWindow(hwnd());
  RECT client{};
  GetClientRect(hwnd(), &client);
  // The table's sizes are logical pixels at 96 dpi. At 120 dpi, 1200 × 800 becomes 1500 × 1000.
  EXPECT_EQ(client.right, MulDiv(1200, static_cast<int>(dpi), 96));
  EXPECT_EQ(client.bottom, MulDiv(800, static_cast<int>(dpi), 96));

  // Centred on the work area.
  RECT area{}, frame{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  GetWindowRect(hwnd(), &frame);
  // Halving whole pixels rounds, in the window's placement as well as here, hence the tolerance of
  // 2.
  EXPECT_NEAR((frame.left + frame.right) / 2, (area.left + area.right) / 2, 2);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, (area.top + area.bottom) / 2, 2);

  // Never smaller than 920 × 640 inside.
  MINMAXINFO limits{};
  SendMessageW(hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  RECT least{0, 0, MulDiv(920, static_cast<int>(dpi), 96), MulDiv(640, static_cast<int>(dpi), 96)};
  // WM_GETMINMAXINFO speaks of the outer frame, but the limit is meant for the inside. This grows
  // the inner rectangle by borders and caption for the same style and dpi, so the two can be
  // compared.
  AdjustWindowRectExForDpi(&least, static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_STYLE)), FALSE, 0, dpi);
  EXPECT_EQ(limits.ptMinTrackSize.x, least.right - least.left);
  EXPECT_EQ(limits.ptMinTrackSize.y, least.bottom - least.top);

  // The web view fills it, and its profile is in the per-user data folder.
  EXPECT_EQ(browser->parent, hwnd());
  EXPECT_EQ(browser->bounds.right, client.right);
  EXPECT_EQ(browser->bounds.bottom, client.bottom);
  EXPECT_EQ(browser->user_data_folder, L"C:\\users\\student\\data\\WebView2");
  EXPECT_FALSE(create()) << "one main window only";
}

// Checks the window's real style bit as well as the shell's own answer, so the two cannot drift
// apart. The web view isn't needed, hence no settle().
TEST_F(Win32ShellTest, SwitchesAlwaysOnTopOnAndOff) {
  ASSERT_TRUE(create());
  EXPECT_FALSE(shell->is_always_on_top("main").value());
  ASSERT_TRUE(shell->set_always_on_top("main", true));
  EXPECT_NE(GetWindowLongPtrW(hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_TRUE(shell->is_always_on_top("main").value());
  ASSERT_TRUE(shell->set_always_on_top("main", false));
  EXPECT_EQ(GetWindowLongPtrW(hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_FALSE(shell->is_always_on_top("main").value());
  EXPECT_FALSE(shell->set_always_on_top("other", true));
  // Tests the result itself, not the bool in it: an unknown label is an error, not "not on top".
  EXPECT_FALSE(shell->is_always_on_top("other"));
}

TEST_F(Win32ShellTest, TheHandOverRestoresAMinimisedWindowAndFocusesThePage) {
  ASSERT_TRUE(create());
  // Without this the web view would not be up yet, and there would be nothing to take the focus.
  settle();
  ShowWindow(hwnd(), SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(hwnd()));
  // Coming up may already have moved the focus, so only the increase counts.
  const int before = browser->focus_moves;
  shell->restore_and_focus("main");
  EXPECT_FALSE(IsIconic(hwnd()));
  EXPECT_TRUE(IsWindowVisible(hwnd()));
  EXPECT_EQ(GetForegroundWindow(), hwnd());
  EXPECT_GT(browser->focus_moves, before) << "the keys go to the page";
}

// Restoring applies to a minimised window. One that was hidden must not be made visible by a
// second start of the app.
TEST_F(Win32ShellTest, AHiddenWindowStaysHiddenOnAHandOver) {
  ASSERT_TRUE(create());
  ShowWindow(hwnd(), SW_HIDE);
  shell->restore_and_focus("main");
  EXPECT_FALSE(IsWindowVisible(hwnd()));
}

TEST_F(Win32ShellTest, RunsPostedTasksOnTheLoopUntilTheWindowCloses) {
  ASSERT_TRUE(create());
  const auto loop_thread = std::this_thread::get_id();
  std::thread::id ran_on;
  int ran = 0;
  // The counter needs no lock although the tasks are posted from another thread: they run on the
  // loop's thread, the same one that reads it after run(). The closing task is posted last, so the
  // 50 before it must all have run by then.
  std::thread other([&] {
    for (int i = 0; i < 50; ++i) shell->post([&] { ++ran; });
    shell->post([&] {
      ran_on = std::this_thread::get_id();
      shell->window()->close();
    });
  });
  // Returns once the window has closed. The locals that the tasks refer to stay alive until then.
  const host::Status result = shell->run();
  other.join();
  EXPECT_TRUE(result) << result.error();
  EXPECT_EQ(ran, 50);
  EXPECT_EQ(ran_on, loop_thread);
  EXPECT_FALSE(shell->has_window("main"));
}

TEST_F(Win32ShellTest, APageTitleNamesTheWindowAndAnEmptyOneRestoresTheDefault) {
  ASSERT_TRUE(create());
  settle();
  // The title reaches the window during commit() itself, so no settle() is needed before reading
  // it.
  browser->commit("mossbright://app/stats/", "Stats");
  EXPECT_EQ(shell->window()->title(), "Stats");
  browser->commit("mossbright://app/", "");
  EXPECT_EQ(shell->window()->title(), "Mossbright");
}

// The web view comes up asynchronously, so create() still succeeds here. The failure arrives on a
// later turn of the loop, closes the window and becomes the result of run().
TEST_F(Win32ShellTest, AWebViewThatCannotStartEndsTheRunWithItsReason) {
  browser->environment_result = E_ACCESSDENIED;
  ASSERT_TRUE(create());
  const host::Status result = shell->run();
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("web view could not be started"), std::string::npos) << result.error();
  EXPECT_FALSE(shell->has_window("main"));
}

TEST_F(Win32ShellTest, ANotificationIsShownAndAClickOnItBringsTheWindowBack) {
  ASSERT_TRUE(create());
  // Empty until the callback has run, which tells "never reported" from "reported as failed".
  std::optional<host::Status> shown;
  shell->show_notification("Focus done", "Time for a break", [&](host::Status s) { shown = std::move(s); });
  settle();
  ASSERT_TRUE(shown.has_value());
  ASSERT_TRUE(*shown) << shown->error();
  EXPECT_TRUE(shell->notifier().icon_shown());

  ShowWindow(hwnd(), SW_MINIMIZE);
  // Plays the message the taskbar sends for a click on the balloon, with the event in the low word
  // of lParam. SendMessageW returns only after the window has handled it, so the next check can
  // follow directly.
  SendMessageW(shell->notifier().callback_window(), WM_APP + 1, 0, MAKELPARAM(NIN_BALLOONUSERCLICK, 0));
  EXPECT_FALSE(IsIconic(hwnd()));

  // The icon leaves with the window: the process ends without unwinding.
  shell->window()->close();
  // Runs the posted tasks. The loop below then empties the thread's message queue, where the last
  // steps of closing may still be waiting.
  settle();
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_FALSE(shell->has_window("main"));
  EXPECT_FALSE(shell->notifier().icon_shown());
}

// The windows of this thread that `owner` owns, with their class and text.
struct Owned {
  HWND hwnd;
  std::wstring cls;
  std::wstring text;
};
// Takes the thread id as a parameter because the tests call it from helper threads, while the
// windows belong to the loop's thread. Reading a window's text there sends it a message, so a
// helper waits until the loop handles it.
std::vector<Owned> owned_windows(HWND owner, DWORD thread) {
  struct Search {
    HWND owner;
    std::vector<Owned> found;
  } search{owner, {}};
  EnumThreadWindows(
      thread,
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        // TRUE continues the enumeration, so windows that don't match are skipped rather than
        // ending the search.
        if (GetWindow(hwnd, GW_OWNER) != s->owner || !IsWindowVisible(hwnd)) return TRUE;
        // GetWindowTextW and GetClassNameW cut what doesn't fit: at most 255 characters of text
        // and 63 of the class name are kept.
        wchar_t cls[64]{};
        wchar_t text[256]{};
        GetClassNameW(hwnd, cls, 64);
        GetWindowTextW(hwnd, text, 256);
        s->found.push_back({hwnd, cls, text});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}
// Collects the texts of all descendants, not only direct children, which is needed when a dialog
// nests its buttons inside other windows. Windows without text are left out.
std::vector<std::wstring> child_texts(HWND parent) {
  std::vector<std::wstring> texts;
  EnumChildWindows(
      parent,
      [](HWND hwnd, LPARAM data) -> BOOL {
        wchar_t text[256]{};
        GetWindowTextW(hwnd, text, 256);
        if (text[0] != L'\0') reinterpret_cast<std::vector<std::wstring>*>(data)->push_back(text);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// The close handler decides: false keeps the window, true lets it go. Closing through the shell's
// window object asks in the same way as the title bar does, which brings the count to 2.
TEST_F(Win32ShellTest, TheStudentsCloseAsksFirstAndARefusalKeepsTheWindow) {
  ASSERT_TRUE(create());
  settle();
  int asked = 0;
  bool let_close = false;
  shell->on_close_request([&] {
    ++asked;
    return let_close;
  });
  SendMessageW(hwnd(), WM_CLOSE, 0, 0);  // the title-bar button, Alt+F4
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(shell->has_window("main"));
  EXPECT_TRUE(IsWindowVisible(hwnd()));

  let_close = true;
  shell->post([&] { shell->window()->close(); });
  const host::Status result = shell->run();
  EXPECT_TRUE(result) << result.error();
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(shell->has_window("main"));
}

// The handler would refuse every time, so the window can close only if quit() goes past it. A
// count of 0 shows that it wasn't even asked.
TEST_F(Win32ShellTest, QuitClosesTheWindowWithoutAskingAgain) {
  ASSERT_TRUE(create());
  settle();
  int asked = 0;
  shell->on_close_request([&] {
    ++asked;
    return false;
  });
  shell->post([&] { shell->quit(); });
  const host::Status result = shell->run();
  EXPECT_TRUE(result) << result.error();
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(shell->has_window("main"));
}

TEST_F(Win32ShellTest, AQuestionIsADialogOverTheWindowWithOneButtonPerAnswer) {
  ASSERT_TRUE(create());
  settle();
  const HWND main = hwnd();
  // Taken here, because inside the helper thread the same call would give the helper's own id.
  const DWORD thread = GetCurrentThreadId();
  // The test presses button 2, which is neither the default nor the cancel button, so a dialog
  // that closes by itself cannot produce the expected answer.
  const platform::Question question{.title = "Save your focus session?",
                                    .text = "A focus session is running.",
                                    .buttons = {"Save and quit", "Keep studying", "Quit without saving"},
                                    .default_button = 0,
                                    .cancel_button = 1};
  std::optional<std::size_t> answered;
  std::optional<platform::Question> seen;
  std::vector<Owned> dialogs;
  std::vector<std::wstring> texts;
  bool pressed = false;
  // ask() returns before there is an answer. The callback ends the run, since nothing else here
  // would.
  shell->ask(question, [&](std::size_t index) {
    answered = index;
    shell->quit();
  });
  // A second question while one is shown is dropped.
  bool second = false;
  shell->ask(question, [&](std::size_t) { second = true; });

  // Once the dialog is up (its own loop runs our tasks), read it and press
  // "Quit without saving" as the student would.
  std::thread student([&] {
    // Waits up to 400 × 25 ms, that is 10 seconds. After that the task is posted all the same, and
    // the checks below report what is missing.
    for (int i = 0; i < 400 && dialogs.empty(); ++i) {
      Sleep(25);
      auto found = owned_windows(main, thread);
      if (!found.empty()) {
        texts = child_texts(found[0].hwnd);
        dialogs = std::move(found);
      }
    }
    // Back onto the loop's thread, where the shell's question is read before the answer takes it
    // away.
    shell->post([&] {
      seen = shell->shown_question();
      pressed = shell->answer_question(2);
    });
  });
  const host::Status result = shell->run();
  // The helper writes dialogs and texts, so they may be read only after the join.
  student.join();
  EXPECT_TRUE(result) << result.error();
  ASSERT_EQ(dialogs.size(), 1u) << "one dialog, owned by the main window";
  // The caption carries the app's name, not the question's title.
  EXPECT_EQ(dialogs[0].text, L"Mossbright");
  for (const wchar_t* label : {L"Save and quit", L"Keep studying", L"Quit without saving"}) {
    const bool found = std::find(texts.begin(), texts.end(), label) != texts.end();
    EXPECT_TRUE(found) << "no button " << host::utf8_text(label);
  }
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->buttons, question.buttons);
  EXPECT_TRUE(pressed);
  EXPECT_EQ(answered, std::optional<std::size_t>(2));
  EXPECT_FALSE(second);
  // Once answered, the question is gone: nothing is shown, and pressing a button reports false.
  EXPECT_FALSE(shell->shown_question());
  EXPECT_FALSE(shell->answer_question(0));
}

TEST_F(Win32ShellTest, TasksPostedWithTheQuestionStillRunWhileItIsShown) {
  ASSERT_TRUE(create());
  settle();
  const platform::Question question{.title = "Q", .text = "T", .buttons = {"A", "B"}, .default_button = 0,
                                    .cancel_button = 1};
  std::optional<std::size_t> answered;
  // The answer is posted right behind the question, before the loop turns:
  // it must run while the dialog waits, not after.
  shell->ask(question, [&](std::size_t index) {
    answered = index;
    shell->quit();
  });
  // A std::function with a name, because a lambda cannot refer to itself. Each post() hands over a
  // copy that still refers to this variable, so it has to outlive run().
  std::function<void()> press = [&] {
    if (!shell->answer_question(0)) shell->post(press);  // not up yet: again on the next turn
  };
  shell->post(press);
  const host::Status result = shell->run();
  EXPECT_TRUE(result) << result.error();
  EXPECT_EQ(answered, std::optional<std::size_t>(0));
}

// Asks the second question from inside the first one's answer, the point at which the shell must
// already count the first as finished. If it didn't, the second would be dropped as one asked
// while another is shown.
TEST_F(Win32ShellTest, AQuestionCanBeAskedAgainAfterAnAnswer) {
  ASSERT_TRUE(create());
  settle();
  const HWND main = hwnd();
  const DWORD thread = GetCurrentThreadId();
  const platform::Question question{.title = "Q", .text = "T", .buttons = {"A", "B", "C"}, .default_button = 0,
                                    .cancel_button = 1};
  std::vector<std::size_t> answers;
  // Presses `button` once a dialog is up, from another thread through the loop.
  auto press_when_shown = [&](std::size_t button) {
    // The button is captured by value, here and in the posted task: the parameter is gone once
    // this function returns, and the thread may end before its task runs.
    return std::thread([&, button] {
      for (int i = 0; i < 400 && owned_windows(main, thread).empty(); ++i) Sleep(25);
      shell->post([&, button] { shell->answer_question(button); });
    });
  };
  std::thread first = press_when_shown(1);
  std::thread second;
  shell->ask(question, [&](std::size_t index) {
    answers.push_back(index);
    // Doesn't block for long: the helper's last act was to post the task that led to this answer.
    first.join();
    // Waits up to 2 seconds for the first dialog to disappear. Otherwise the second helper could
    // take it for the new one and press its button too early.
    for (int i = 0; i < 200 && !owned_windows(main, thread).empty(); ++i) Sleep(10);
    second = press_when_shown(2);
    shell->ask(question, [&](std::size_t again) {
      answers.push_back(again);
      shell->quit();
    });
  });
  const host::Status result = shell->run();
  // The second helper is started only after a first answer. A thread that was never started must
  // not be joined, and one still joinable when destroyed would end the process.
  if (second.joinable()) second.join();
  EXPECT_TRUE(result) << result.error();
  EXPECT_EQ(answers, (std::vector<std::size_t>{1, 2}));
}

TEST_F(Win32ShellTest, TheWindowAndTheWebViewStartWithTheThemesBackground) {
  ASSERT_TRUE(create());
  settle();
  wchar_t color[32]{};
  // The web view takes its first background from this environment variable. A length of 0 means
  // that it isn't set.
  ASSERT_GT(GetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", color, 32), 0u);
  EXPECT_STREQ(color, L"FF12161C");
  // The window paints the same colour where the web view does not (yet).
  HDC dc = GetDC(hwnd());
  ASSERT_NE(dc, nullptr);
  // Has the window paint into this device context at once, instead of waiting for a paint message.
  SendMessageW(hwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const COLORREF pixel = GetPixel(dc, 1, 1);
  ReleaseDC(hwnd(), dc);
  // GetPixel gives CLR_INVALID when the point lies outside the clipping region, and then there is
  // no colour to compare. Otherwise it must match the variable: after the alpha FF come 12, 16 and
  // 1C.
  if (pixel != CLR_INVALID) {
    EXPECT_EQ(pixel, RGB(0x12, 0x16, 0x1c));
  }
}

// The limit includes the terminator, so 64 leaves room for 63 units. A text of 64 is cut to 62
// plus the ellipsis, 63 in all. With 61 letters before the emoji, a cut at 62 would keep half of
// the pair, so it moves back to 61.
TEST(FitUnits, CutsLongTextsWithoutSplittingACharacter) {
  using platform::win32::fit_units;
  EXPECT_EQ(fit_units(L"Break", 64), L"Break");
  EXPECT_EQ(fit_units(std::wstring(63, L'a'), 64), std::wstring(63, L'a'));
  EXPECT_EQ(fit_units(std::wstring(64, L'a'), 64), std::wstring(62, L'a') + L"\u2026");
  // A surrogate pair (one emoji) straddling the cut is dropped whole.
  const std::wstring emoji = L"\U0001F345";
  const std::wstring text = std::wstring(61, L'a') + emoji + L"tail";
  EXPECT_EQ(fit_units(text, 64), std::wstring(61, L'a') + L"\u2026");
  EXPECT_EQ(fit_units(L"", 64), L"");
}

}  // namespace
