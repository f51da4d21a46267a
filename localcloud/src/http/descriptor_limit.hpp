// The process's open-file limit, which bounds how many connections the
// server can hold.
#pragma once

#include <cstddef>

namespace lc::http {

// Raises the soft descriptor limit to the hard one (at most 65536) and
// returns the soft limit now in force.
size_t raise_descriptor_limit();

// How many client connections fit under the current soft limit, keeping
// `reserve` descriptors for files, the listener and new accepts; at most `wanted`.
size_t connection_budget(size_t wanted, size_t reserve = 64);

}  // namespace lc::http
