// Folders only this user may read: the web view's profile (it holds the
// signed-in session) and the local cloud's database.
#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace mb::host {

// Creates `dir` (its missing parents as the system makes them) private to
// this user and tightens what is already there. Links (and on Windows
// junctions) are neither followed nor changed. Fails when `dir` is not a
// folder owned by this user.
//  Linux: `dir` and every folder below it 0700, every file at most 0600.
//  Windows: `dir` gets a protected access list that gives this user and the
//  system full control and is handed down to everything below it; entries
//  whose own list lets anyone else in are reset to take only that.
Status ensure_private_dir(const std::filesystem::path& dir);

// Files and folders the process creates from now on get no group or other
// permissions (umask 077 on Linux; child processes inherit it). On Windows
// new files take the access list of their folder, so the private folders
// already keep them private and this does nothing.
void keep_new_files_private();

}  // namespace mb::host
