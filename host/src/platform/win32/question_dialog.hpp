// A question to the student in a native dialog: a task dialog with one
// button per answer (comctl32 version 6, which the app's manifest asks for),
// or a message box whose text names what Yes, No and Cancel mean where no
// task dialog can be had.
#pragma once

#include <windows.h>

#include <cstddef>

#include "platform/shell.hpp"

namespace mb::platform::win32 {

// Shows `question` over `owner` and waits for the answer in a nested
// message loop (posted tasks keep running). `*shown` holds the dialog's
// window while it is up (null otherwise), so press_question_button can
// answer it. Returns the index of the button pressed, or the cancel button.
std::size_t show_question(HWND owner, const Question& question, HWND* shown);

// Presses button `index` of a dialog show_question put up.
bool press_question_button(HWND dialog, std::size_t index);

}  // namespace mb::platform::win32
