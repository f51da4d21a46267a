/*
 * Asks a question in a modal dialog and turns the answer into an index into the question's
 * buttons. It tries the task dialog first and falls back to a message box when the function is
 * missing or the call fails. While the task dialog is up, its callback publishes the window
 * through the caller's `shown` pointer, and press_question_button uses that handle to answer from
 * code.
 */
#include "platform/win32/question_dialog.hpp"

#include <commctrl.h>

#include <string>
#include <vector>

#include "core/identity.hpp"
#include "core/text_win32.hpp"

namespace mb::platform::win32 {
namespace {

// Button ids of the task dialog: this plus the button's index.
constexpr int kFirstButton = 1000;

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Looked up at run time: a program without the version 6 manifest (a test)
// has no task dialog on Windows, and then gets the message box.
TaskDialogIndirectFn task_dialog() {
  // A copy already in the process is preferred; otherwise the search is limited to the system
  // folder. The library is not unloaded, so the function pointer stays valid.
  HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
  if (comctl == nullptr) comctl = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (comctl == nullptr) return nullptr;
  return reinterpret_cast<TaskDialogIndirectFn>(reinterpret_cast<void*>(GetProcAddress(comctl, "TaskDialogIndirect")));
}

// `data` is the caller's `shown` pointer, passed through lpCallbackData. It is filled and cleared
// here because show_question itself is blocked while the dialog is up.
HRESULT CALLBACK on_task_dialog(HWND hwnd, UINT note, WPARAM, LPARAM, LONG_PTR data) {
  auto* shown = reinterpret_cast<HWND*>(data);
  if (note == TDN_CREATED) *shown = hwnd;
  if (note == TDN_DESTROYED) *shown = nullptr;
  return S_OK;
}

std::size_t by_message_box(HWND owner, const Question& q) {
  // Yes, No and Cancel stand for the first three buttons, named in the text.
  static constexpr const char* kKeys[] = {"Yes", "No", "Cancel"};
  // The message box has at most three buttons, so only the first three answers are listed.
  const std::size_t count = q.buttons.size() < 3 ? q.buttons.size() : 3;
  std::string text = q.title + "\n\n" + q.text + "\n";
  for (std::size_t i = 0; i < count; ++i) text += std::string("\n") + kKeys[i] + ": " + q.buttons[i];
  // Three answers give Yes, No and Cancel; two give Yes and No; a single one gives just OK, which
  // maps to index 0 like Yes.
  const UINT kind = count >= 3 ? MB_YESNOCANCEL : count == 2 ? MB_YESNO : MB_OK;
  const std::wstring wide = host::wide_text(text);
  const std::wstring title = host::wide_text(host::kProductName);
  const int pressed = MessageBoxW(owner, wide.c_str(), title.c_str(), kind | MB_ICONWARNING);
  switch (pressed) {
    case IDYES:
    case IDOK:
      return 0;
    case IDNO:
      return 1;
    case IDCANCEL:
      // With three answers, Cancel is the third button and so index 2. With fewer it is not one of
      // the listed answers and means the question's cancel button.
      return count >= 3 ? 2 : q.cancel_button;
    default:
      return q.cancel_button;
  }
}

}  // namespace

std::size_t show_question(HWND owner, const Question& q, HWND* shown) {
  *shown = nullptr;
  if (q.buttons.empty()) return q.cancel_button;
  const TaskDialogIndirectFn show = task_dialog();
  if (show == nullptr) return by_message_box(owner, q);

  const std::wstring window_title = host::wide_text(host::kProductName);
  const std::wstring instruction = host::wide_text(q.title);
  const std::wstring content = host::wide_text(q.text);
  std::vector<std::wstring> labels;
  labels.reserve(q.buttons.size());
  for (const auto& b : q.buttons) labels.push_back(host::wide_text(b));
  std::vector<TASKDIALOG_BUTTON> buttons;
  // The buttons point into the strings of `labels`, so the pointers are taken only after that
  // vector is complete, and it must outlive the dialog.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    buttons.push_back(TASKDIALOG_BUTTON{kFirstButton + static_cast<int>(i), labels[i].c_str()});
  }

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  // Escape and the dialog's own close button mean the cancel button.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = window_title.c_str();
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszMainInstruction = instruction.c_str();
  config.pszContent = content.c_str();
  config.cButtons = static_cast<UINT>(buttons.size());
  config.pButtons = buttons.data();
  // Button ids are offset indexes, so default button 1 becomes id 1001.
  config.nDefaultButton = kFirstButton + static_cast<int>(q.default_button);
  config.pfCallback = &on_task_dialog;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(shown);

  int pressed = 0;
  // Blocks until the dialog is closed.
  const HRESULT hr = show(&config, &pressed, nullptr, nullptr);
  *shown = nullptr;
  if (FAILED(hr)) return by_message_box(owner, q);
  // Id 1001 gives index 1. IDCANCEL is 2, which gives -998, fails the range check and ends as the
  // cancel button.
  const int index = pressed - kFirstButton;
  if (index >= 0 && static_cast<std::size_t>(index) < q.buttons.size()) return static_cast<std::size_t>(index);
  return q.cancel_button;  // IDCANCEL: Escape or the close button
}

bool press_question_button(HWND dialog, std::size_t index) {
  if (dialog == nullptr) return false;
  // Uses the same id offset as show_question. True means only that the message was sent; the index
  // is not checked against the dialog's buttons.
  SendMessageW(dialog, TDM_CLICK_BUTTON, static_cast<WPARAM>(kFirstButton + static_cast<int>(index)), 0);
  return true;
}

}  // namespace mb::platform::win32
