// Running a piece of work on a thread with a stack larger than the
// platform's default (8 MiB on Linux, 1 MiB on Windows).
#pragma once

#include <cstddef>
#include <functional>

namespace mb::runtime {

// Runs `work` on a new thread whose stack holds at least `bytes`, and waits
// for it. An exception `work` throws is thrown again here. False, without
// running `work`, when no such thread could be started.
bool run_with_stack(std::size_t bytes, const std::function<void()>& work);

}  // namespace mb::runtime
