// The file operations whose safety differs between Linux and Windows:
// creating files only their owner can read (mode 0600 on Linux, an
// owner-only security descriptor on Windows), making writes durable, and
// putting a finished file in place without ever exposing a half-written
// one. Each fails with a message that names the file.
#pragma once

#include "common/result.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lc::files {

// Who may read a file the server creates.
enum class Access {
  owner_only,    // credentials and the accounts database
  owner_writes,  // the document database (0644 on Linux; owner-only on Windows, where no group exists)
};

// Creates `path`, empty; fails if anything is there already (also a link).
Result<Done> create_new(const std::filesystem::path& path, Access access);
// Creates `path` with `bytes` and syncs it; fails if anything is there already.
Result<Done> write_new(const std::filesystem::path& path, std::string_view bytes, Access access);

// The whole file when it exists (nullopt when it does not), refusing links
// and files over `max_bytes`. A private file found readable by others is
// tightened first.
Result<std::optional<std::string>> read_private(const std::filesystem::path& path, std::size_t max_bytes);

// Flushes a file's contents to the disk.
Result<Done> sync_file(const std::filesystem::path& path);
// Makes the names created or renamed in `dir` durable (a no-op where the
// system does this with the rename itself).
Result<Done> sync_folder(const std::filesystem::path& dir);

// Gives `from` the name `to`, replacing what is there, durably.
Result<Done> rename_over(const std::filesystem::path& from, const std::filesystem::path& to);
// Gives `from` the name `to` only if `to` does not exist. What happened when
// it did: the caller lost a race and should read the other file.
enum class Published { renamed, name_taken };
Result<Published> publish_new(const std::filesystem::path& from, const std::filesystem::path& to);

// A number unique to this process while it runs, for temporary names.
unsigned long process_id();

// The last system error as text (errno on Linux, GetLastError on Windows).
std::string last_error();

}  // namespace lc::files
