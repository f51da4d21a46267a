// Folders only this user may read: the web view's profile (it holds the
// signed-in session) and the local cloud's database.
#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace mb::host {

// Creates `dir` (its missing parents with the usual modes, `dir` itself
// 0700) and tightens what is already there: `dir` and every folder below it
// to 0700, every file below it to at most 0600. Symbolic links are neither
// followed nor changed. Fails when `dir` is not a folder owned by this user.
Status ensure_private_dir(const std::filesystem::path& dir);

// Files and folders the process creates from now on get no group or other
// permissions (umask 077); child processes inherit it.
void keep_new_files_private();

}  // namespace mb::host
