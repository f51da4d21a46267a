#pragma once

// The files a data folder holds. The server opens them by these names and a
// backup copies exactly these, so a file added here is backed up too.
namespace lc::data_files {

inline constexpr const char* kFirestoreDatabase = "firestore.sqlite3";
inline constexpr const char* kAuthDatabase = "auth.db";
inline constexpr const char* kSigningKey = "auth-signing-key.pem";

}  // namespace lc::data_files
