// The start-up check of a database file: which files may be opened, which
// are refused, and that checking never changes a byte of what it looks at.
#include "access_check.hpp"
#include "result_check.hpp"
#include "common/files.hpp"
#include "common/sqlite.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using lc::test::succeeded;

namespace {

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

void overwrite(const fs::path& p, std::size_t offset, const std::string& bytes) {
  std::string body = read_all(p);
  body.replace(offset, bytes.size(), bytes);
  write_all(p, body);
}

std::string noise(std::size_t n, std::uint32_t seed) {
  std::string out(n, '\0');
  for (auto& c : out) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    c = static_cast<char>(seed & 0xff);
  }
  return out;
}

std::map<std::string, std::string> folder_bytes(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = read_all(e.path());
  return out;
}

// A database of a few hundred rows over many pages. With `keep_log` its last
// commit stays in the write-ahead log, as after a kill -9; otherwise every
// page is in the database file and there is no log.
void make_database(const fs::path& file, bool keep_log) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &raw), SQLITE_OK);
  lc::sqlite::Connection db(raw);
  ASSERT_TRUE(succeeded(lc::sqlite::exec(db.get(),
                                         "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                                         "CREATE TABLE docs (path TEXT PRIMARY KEY, fields TEXT NOT NULL);"
                                         "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 400)"
                                         " INSERT INTO docs SELECT 'notes/n' || i, printf('%.*c', 200, 'x') FROM c;"
                                         "PRAGMA wal_checkpoint(TRUNCATE);")));
  if (keep_log) {
    ASSERT_TRUE(succeeded(lc::sqlite::exec(db.get(), "INSERT INTO docs VALUES ('notes/late', 'late')")));
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
}

struct Case {
  const char* name;
  bool keep_log;
  std::function<void(const fs::path& db)> damage;
  const char* refusal;  // a part of the message, or nullptr when the file may be opened
};

// An empty folder of this test process in the system's temporary folder.
fs::path fresh_folder(const std::string& prefix) {
  const fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(lc::files::process_id()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A test's name from its case's description.
template <class C>
std::string case_name(const ::testing::TestParamInfo<C>& info) {
  std::string name = info.param.name;
  for (auto& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

const fs::path wal_of(const fs::path& db) { return db.string() + "-wal"; }

const Case kCases[] = {
    {"sound, all in the database file", false, [](const fs::path&) {}, nullptr},
    {"sound, last commit in the log", true, [](const fs::path&) {}, nullptr},
    {"missing: a new folder", false, [](const fs::path& db) { fs::remove(db); }, nullptr},
    // Zero bytes hold nothing to lose: SQLite makes it a new database.
    {"zero-length", false, [](const fs::path& db) { write_all(db, ""); }, nullptr},
    // SQLite writes the 32-byte header in one piece before any frame.
    {"log shorter than its header", false, [](const fs::path& db) { write_all(wal_of(db), noise(10, 3)); }, nullptr},
    // A crash in the middle of a commit: SQLite drops the unfinished frame.
    {"log cut inside its last frame", true,
     [](const fs::path& db) { fs::resize_file(wal_of(db), fs::file_size(wal_of(db)) - 100); }, nullptr},
    {"truncated mid-page", false,
     [](const fs::path& db) { fs::resize_file(db, fs::file_size(db) / 2 / 4096 * 4096 + 1000); }, "is damaged"},
    {"garbage header", false, [](const fs::path& db) { overwrite(db, 0, noise(100, 5)); }, "not a database"},
    {"random bytes over middle pages", false,
     [](const fs::path& db) { overwrite(db, fs::file_size(db) / 2 / 4096 * 4096, noise(8192, 7)); }, "is damaged"},
    {"log of garbage", false, [](const fs::path& db) { write_all(wal_of(db), noise(5000, 9)); },
     "does not start like one"},
    {"log header fails its checksum", true, [](const fs::path& db) { overwrite(wal_of(db), 16, noise(4, 11)); },
     "fails its checksum"},
    {"log of an unknown version", true, [](const fs::path& db) { overwrite(wal_of(db), 4, std::string(4, '\1')); },
     "unknown format version"},
    {"log without its database", true, [](const fs::path& db) { fs::remove(db); }, "missing while its write-ahead log"},
};

class DatabaseCheck : public ::testing::TestWithParam<Case> {};

TEST_P(DatabaseCheck, RefusesOnlyDamageAndChangesNothing) {
  const Case& c = GetParam();
  const fs::path dir = fresh_folder("lc-dbcheck-");
  const fs::path db = dir / "firestore.sqlite3";
  make_database(db, c.keep_log);
  ASSERT_EQ(fs::exists(wal_of(db)), c.keep_log);
  c.damage(db);
  const auto before = folder_bytes(dir);

  const auto checked = lc::sqlite::check_database_file(db.string());

  if (c.refusal) {
    ASSERT_FALSE(checked.ok());
    const std::string& message = checked.error();
    EXPECT_NE(message.find(db.string() + " is damaged"), std::string::npos) << message;
    EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
    EXPECT_NE(message.find("left untouched"), std::string::npos) << message;
  } else {
    EXPECT_TRUE(succeeded(checked));
  }
  // Read-only and without a checkpoint; a log-less file gets no log or index
  // file beside it (a log's index file is SQLite's own scratch space).
  auto after = folder_bytes(dir);
  after.erase("firestore.sqlite3-shm");
  auto expected = before;
  expected.erase("firestore.sqlite3-shm");
  EXPECT_EQ(after, expected);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, DatabaseCheck, ::testing::ValuesIn(kCases),
                         case_name<Case>);

TEST(DatabaseCheck, AFolderInPlaceOfTheFileCannotBeCheckedButIsNotCalledDamaged) {
  const fs::path dir = fs::temp_directory_path() / ("lc-dbcheck-dir-" + std::to_string(lc::files::process_id()));
  fs::create_directories(dir / "firestore.sqlite3");
  const auto checked = lc::sqlite::check_database_file((dir / "firestore.sqlite3").string());
  ASSERT_FALSE(checked.ok());
  const std::string& message = checked.error();
  EXPECT_NE(message.find("cannot check"), std::string::npos) << message;
  EXPECT_EQ(message.find("is damaged"), std::string::npos) << message;
  fs::remove_all(dir);
}

// A new database is built aside and moved into place whole; anything that
// might hold data is left exactly as found.
struct CreateCase {
  const char* name;
  std::function<void(const fs::path& db)> before;  // the folder as the start finds it
  bool creates;
};

const CreateCase kCreateCases[] = {
    {"missing: a new folder", [](const fs::path&) {}, true},
    {"zero-length", [](const fs::path& db) { write_all(db, ""); }, true},
    {"left half-built by a start that crashed",
     [](const fs::path& db) {
       write_all(db.string() + ".new", noise(3000, 13));
       write_all(db.string() + ".new-wal", noise(500, 17));
     },
     true},
    {"a database with rows", [](const fs::path& db) { make_database(db, false); }, false},
    {"a database whose last commit is in the log", [](const fs::path& db) { make_database(db, true); }, false},
    {"a log without its database",
     [](const fs::path& db) {
       make_database(db, true);
       fs::remove(db);
     },
     false},
};

class CreateIfNew : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CreateIfNew, BuildsANewDatabaseWholeAndKeepsAnythingElse) {
  const CreateCase& c = GetParam();
  const fs::path dir = fresh_folder("lc-dbcreate-");
  const fs::path db = dir / "auth.db";
  c.before(db);
  const auto before = folder_bytes(dir);

  ASSERT_TRUE(succeeded(lc::sqlite::create_if_new(db.string(), lc::files::Access::owner_only,
                                                  "CREATE TABLE IF NOT EXISTS t (k TEXT PRIMARY KEY);")));

  if (!c.creates) {
    EXPECT_EQ(folder_bytes(dir), before);
    fs::remove_all(dir);
    return;
  }
  // Only the database itself is left: no log, no half-built file.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"auth.db"});
  std::string why;
  EXPECT_NE(lc::test::owner_only(db, why), std::optional<bool>(false)) << "the new database is readable by others";
  EXPECT_TRUE(succeeded(lc::sqlite::check_database_file(db.string())));
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.string().c_str(), &raw), SQLITE_OK);
    lc::sqlite::Connection conn(raw);
    lc::sqlite::Statement mode(conn.get(), "PRAGMA journal_mode");
    ASSERT_EQ(mode.step(), SQLITE_ROW);
    EXPECT_EQ(mode.text(0), "wal");
    lc::sqlite::Statement table(conn.get(), "SELECT count(*) FROM sqlite_master WHERE name = 't'");
    ASSERT_EQ(table.step(), SQLITE_ROW);
    EXPECT_EQ(table.int64(0), 1);
  }  // Windows removes no file that is still open
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, CreateIfNew, ::testing::ValuesIn(kCreateCases),
                         case_name<CreateCase>);

}  // namespace

