// The floor for localcloud-commits: one-row transactions per second of plain
// SQLite in WAL mode with synchronous=FULL, in a folder given on the command
// line (on the same disk as the server's data). Prints the rate.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct Finalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

bool exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  std::fprintf(stderr, "raw-sqlite-commits: %s: %s\n", sql, message ? message : "error");
  sqlite3_free(message);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: raw-sqlite-commits FOLDER SECONDS\n");
    return 2;
  }
  const std::string file = std::string(argv[1]) + "/raw.sqlite3";
  const double seconds = std::atof(argv[2]);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::unique_ptr<sqlite3, Closer> db(raw);
  if (rc != SQLITE_OK) {
    std::fprintf(stderr, "raw-sqlite-commits: cannot open %s\n", file.c_str());
    return 1;
  }
  if (!exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;") ||
      !exec(raw, "CREATE TABLE IF NOT EXISTS t (k INTEGER PRIMARY KEY, v TEXT NOT NULL)"))
    return 1;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(raw, "INSERT OR REPLACE INTO t (k, v) VALUES (?1, ?2)", -1, &s, nullptr) != SQLITE_OK) return 1;
  std::unique_ptr<sqlite3_stmt, Finalizer> insert(s);
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto until = start + std::chrono::duration<double>(seconds);
  long long n = 0;
  while (Clock::now() < until) {
    // Each statement outside BEGIN is its own transaction: one WAL sync.
    sqlite3_bind_int64(s, 1, n % 1000);
    sqlite3_bind_text(s, 2, "{\"n\":{\"integerValue\":\"1\"}}", -1, SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_DONE) {
      std::fprintf(stderr, "raw-sqlite-commits: insert failed: %s\n", sqlite3_errmsg(raw));
      return 1;
    }
    sqlite3_reset(s);
    ++n;
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%.1f\n", static_cast<double>(n) / elapsed);
  return 0;
}
