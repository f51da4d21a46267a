// Reads back who may open a file, for tests of owner-only files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace lc::test {

// Whether only the file's owner may read or write it (mode 0600 on Linux; a
// protected access list naming only the current user on Windows). nullopt
// when the system cannot tell, with the reason in `why`.
std::optional<bool> owner_only(const std::filesystem::path& path, std::string& why);

}  // namespace lc::test
