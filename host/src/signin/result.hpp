// A value or an error text: how every fallible step of the sign-in reports.
// The sign-in uses the host's one result type.
#pragma once

#include "core/result.hpp"

namespace mb::signin {

using host::Done;
using host::Error;
using host::Result;
using host::Status;

}  // namespace mb::signin
