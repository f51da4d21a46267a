// Backup and restore of a data folder as one file.
//
// A backup holds a consistent snapshot of each database of the folder, taken
// with SQLite's online backup API (so the server may keep running and
// writing meanwhile), and the sign-in key. It is itself an SQLite file, with
// one row per stored file, written under a temporary name and renamed into
// place, readable by its owner only.
//
// A restore writes those files into a data folder that holds no databases
// yet: it never overwrites live data.
#pragma once

#include "common/result.hpp"

#include <string>

namespace lc::app {

// Both fail with what went wrong.
Result<Done> backup_data_folder(const std::string& data_dir, const std::string& backup_file);
Result<Done> restore_data_folder(const std::string& backup_file, const std::string& data_dir);

// Checks each database of a data folder before the server opens it (see
// sqlite::check_database_file): fails with why the first damaged one is
// refused.
Result<Done> check_data_folder(const std::string& data_dir);

}  // namespace lc::app
