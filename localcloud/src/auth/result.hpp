// Sign-in code fails with a human-readable reason: the server's one Result
// type (common/result.hpp) with a message as its error.
#pragma once

#include "common/result.hpp"

#include <string>

namespace lc::auth {

template <class T>
using Result = lc::Result<T, std::string>;

using lc::Done;
using lc::fail;

}  // namespace lc::auth
