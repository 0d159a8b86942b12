/*
 * Exercises opening, reading and writing the settings database, then the connection pool beneath
 * it. Store tests build a TempHome first, since the paths they use come from it, and those that
 * open a database check the outcome through query_rows, which takes only the file's path and so
 * sees what was committed, not what a pooled connection holds open. The pool tests go without the
 * schema: CountingOpener supplies the connections, fails a chosen number of times and counts the
 * openings, so that retries, time-outs and replacements can be checked as numbers.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <regex>

#include "data/database.hpp"
#include "data/store_settings.hpp"
#include "support/eventually.hpp"
#include "support/sqlite_peek.hpp"
#include "support/temp_home.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::data {
namespace {

using namespace std::chrono_literals;
using pelmora::testing::eventually;
using pelmora::testing::exec_sql;
using pelmora::testing::query_rows;
using pelmora::testing::TempHome;
using Rows = std::vector<std::vector<std::string>>;

// Has to run before open_database, since the pool is built during that call. The tests that expect
// a time-out use it so that each wait ends after one second.
void use_short_pool_waits() {
  StoreSettings store;
  store.connection_timeout = 1s;  // also bounds the building of the pool
  install_settings(store);
}

TEST(SettingsStore, FreshProfileGetsFolderFileTablesAndIndexes) {
  TempHome home;
  auto path = database_path();
  EXPECT_EQ(path, home.root() / "data" / "data.db");
  // The path is already worked out, so with the folder gone open_database has to create both the
  // folder and the file.
  std::filesystem::remove_all(home.root() / "data");

  auto db = open_database(path);
  ASSERT_TRUE(db.ok()) << db.error().text();
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  // The name filter leaves out the tables SQLite keeps for itself, such as sqlite_sequence.
  EXPECT_EQ(query_rows(path,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                       "ORDER BY name"),
            (Rows{{"ai_usage"}, {"config"}, {"documents"}, {"history"}}));
  // Indexes that SQLite makes for PRIMARY KEY and UNIQUE constraints have a null sql column, so
  // only those declared by a CREATE INDEX are listed. Ordering by rowid makes the order of
  // creation part of the check.
  EXPECT_EQ(query_rows(path,
                       "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                       "ORDER BY rowid"),
            (Rows{{"idx_history_type", "history"},
                  {"idx_history_status", "history"},
                  {"idx_history_created_at", "history"},
                  {"idx_documents_category", "documents"},
                  {"idx_ai_usage_provider", "ai_usage"}}));
  // The column name notnull is quoted because NOTNULL is an SQLite keyword. The key column reports
  // 0 there although it is the primary key: SQLite implies NOT NULL only for some kinds of primary
  // key, not for a plain TEXT one.
  EXPECT_EQ(query_rows(path, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('config')"),
            (Rows{{"key", "TEXT", "0", "NULL", "1"},
                  {"value", "TEXT", "1", "NULL", "0"},
                  {"updated_at", "TIMESTAMP", "0", "CURRENT_TIMESTAMP", "0"}}));
  EXPECT_EQ((*db)->pool().open_connections(), 10u);
}

TEST(SettingsStore, TheFileAndTheDataFoldersAreTheUsersAlone) {
  TempHome home;
  auto mode_of = [](const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type bits and keeps the permissions together with the setuid, setgid
    // and sticky bits, so a stray special bit fails the comparison too.
    return info.st_mode & 07777;
  };
  ASSERT_TRUE(open_database(database_path()).ok());
  EXPECT_EQ(mode_of(database_path()), 0600u);
  // The empty name stands for the data root itself, because joining it to the root adds no further
  // folder.
  for (const char* folder : {"", "data", "config", "logs"}) EXPECT_EQ(mode_of(home.root() / folder), 0700u) << folder;

  // Left looser by an earlier version: tightened at the next opening.
  ASSERT_EQ(::chmod(database_path().c_str(), 0644), 0);
  // The result of the earlier opening was a temporary that ended with its statement, so this is a
  // new opening of an existing file.
  ASSERT_TRUE(open_database(database_path()).ok());
  EXPECT_EQ(mode_of(database_path()), 0600u);
}

TEST(SettingsStore, RowsAreReadWrittenAndSurviveReopening) {
  TempHome home;
  auto path = database_path();
  {
    auto db = open_database(path);
    ASSERT_TRUE(db.ok());
    auto missing = read_config_value(**db, "theme");
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->has_value());
    ASSERT_TRUE(write_config_value(**db, "theme", "dark").ok());
    // SQLite's CURRENT_TIMESTAMP counts whole seconds, so two quick writes could carry the same
    // stamp. Backdating the row lets the check further down tell whether the second write renewed
    // updated_at.
    exec_sql(path, "UPDATE config SET updated_at = '2000-01-01 00:00:00'");
    ASSERT_TRUE(write_config_value(**db, "theme", "light").ok());
    // An empty string is a stored value, unlike the key without a row above, which reads as no
    // value. The fallback "?" below keeps the two apart after reopening.
    ASSERT_TRUE(write_config_value(**db, "default_export_path", "").ok());
  }
  auto db = open_database(path);  // an existing file keeps its rows
  ASSERT_TRUE(db.ok());
  EXPECT_EQ(read_config_value(**db, "theme")->value_or("?"), "light");
  EXPECT_EQ(read_config_value(**db, "default_export_path")->value_or("?"), "");

  auto theme = query_rows(path, "SELECT value, updated_at FROM config WHERE key = 'theme'");
  ASSERT_EQ(theme.size(), 1u);
  EXPECT_NE(theme[0][1], "2000-01-01 00:00:00");
  EXPECT_TRUE(std::regex_match(theme[0][1], std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << theme[0][1];
}

TEST(SettingsStore, UpdatedAtIsUtcWhateverTheLocalZone) {
  TempHome home;
  ::setenv("TZ", "Asia/Shanghai", 1);
  auto db = open_database(database_path());
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(write_config_value(**db, "theme", "dark").ok());
  // The comparison runs inside SQLite, where datetime('now') is UTC; a stamp in Shanghai time
  // would be eight hours off. The second alternative allows for the clock passing one second
  // between the write and this query.
  auto rows = query_rows(database_path(),
                         "SELECT updated_at = datetime('now') OR updated_at = datetime('now', '-1 second') "
                         "FROM config WHERE key = 'theme'");
  EXPECT_EQ(rows, (Rows{{"1"}}));
}

TEST(SettingsStore, AllRowsOfOneWriteLandTogetherOrNotAtAll) {
  TempHome home;
  auto path = database_path();
  auto db = open_database(path);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(write_config_values(**db, {{"a", "1"}, {"b", "1"}, {"c", "1"}}).ok());
  // SQLite fires BEFORE INSERT triggers even when an upsert ends as an update, so existing rows
  // are no obstacle. Refusing b, the middle key, means that a value of 2 left in a would reveal a
  // partial write.
  exec_sql(path,
           "CREATE TRIGGER refuse_b BEFORE INSERT ON config WHEN NEW.key = 'b' "
           "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");

  auto failed = write_config_values(**db, {{"a", "2"}, {"b", "2"}, {"c", "2"}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "查询失败: injected failure");
  EXPECT_EQ(query_rows(path, "SELECT key, value FROM config ORDER BY key"), (Rows{{"a", "1"}, {"b", "1"}, {"c", "1"}}));
  // The connection that failed goes back clean: the next write is not swallowed by an open transaction.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(write_config_value(**db, "a", std::to_string(i)).ok());
  // The loop's last value is 11. Its twelve writes outnumber the ten pooled connections, and
  // reading by path shows that the last one was committed.
  EXPECT_EQ(query_rows(path, "SELECT value FROM config WHERE key = 'a'"), (Rows{{"11"}}));
}

TEST(SettingsStore, AConnectionReturnedInsideATransactionIsRolledBack) {
  TempHome home;
  auto path = database_path();
  auto db = open_database(path);
  ASSERT_TRUE(db.ok());
  {
    auto c = pooled_connection(**db);
    ASSERT_TRUE(c.ok());
    // The transaction is left open on purpose, and the end of this block gives the connection back
    // in that state.
    ASSERT_TRUE((*c)->exec("BEGIN; INSERT INTO config (key, value) VALUES ('half', 'done');").ok());
  }
  EXPECT_TRUE(query_rows(path, "SELECT * FROM config").empty());
  ASSERT_TRUE(write_config_value(**db, "theme", "dark").ok());
  // Only the new row may appear. Had the connection kept its transaction, a later commit on it
  // could have brought the half-done row along.
  EXPECT_EQ(query_rows(path, "SELECT value FROM config"), (Rows{{"dark"}}));
}

TEST(SettingsStore, EleventhHolderTimesOutAndGetsTheFreedConnectionLater) {
  TempHome home;
  use_short_pool_waits();
  auto db = open_database(database_path());
  ASSERT_TRUE(db.ok());
  // Keeps the ten connections out of the pool; each goes back only when its element is destroyed.
  std::vector<PooledConnection> held;
  for (int i = 0; i < 10; ++i) {
    auto c = pooled_connection(**db);
    ASSERT_TRUE(c.ok()) << c.error().text();
    held.push_back(std::move(*c));
  }
  auto eleventh = pooled_connection(**db);
  ASSERT_FALSE(eleventh.ok());
  EXPECT_EQ(eleventh.error().text(), "连接池错误: timed out waiting for connection");

  // Reading a value borrows from the same pool, so the time-out reaches the caller as the error of
  // the read.
  auto read = read_config_value(**db, "theme");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().text(), "连接池错误: timed out waiting for connection");

  held.pop_back();
  EXPECT_TRUE(pooled_connection(**db).ok());
}

TEST(SettingsStore, DirectoryAsDatabasePathFailsWithTheOpeningError) {
  TempHome home;
  use_short_pool_waits();
  auto dir = home.dir() / "a-folder.db";
  // The path exists as a folder, so its parent needs no creating and the failure comes from
  // SQLite's own opening. That makes it a Connection error, not an Init one.
  std::filesystem::create_directories(dir);
  auto db = open_database(dir);
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().kind, DbError::Kind::Connection);
  EXPECT_EQ(db.error().text(), "数据库连接失败: timed out waiting for connection: unable to open database file");
}

TEST(SettingsStore, FolderThatCannotBeCreatedIsAnInitError) {
  TempHome home;
  pelmora::testing::write_file(home.dir() / "plain-file", "x");
  auto db = open_database(home.dir() / "plain-file" / "data.db");
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().kind, DbError::Kind::Init);
  // rfind with position 0 returns 0 only if the text starts with the prefix. What follows comes
  // from the failed folder creation and is left unchecked.
  EXPECT_EQ(db.error().text().rfind("数据库初始化失败: 创建目录失败: ", 0), 0u) << db.error().text();
}

TEST(SettingsStore, FileThatIsNoDatabaseFailsTheSchemaSetUp) {
  TempHome home;
  auto path = home.dir() / "garbage.db";
  // SQLite looks at a file's header on first use and not on opening, so the connection succeeds
  // and the first statement reports the fault.
  pelmora::testing::write_file(path, std::string(4096, 'x'));
  auto db = open_database(path);
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().text(), "查询失败: file is not a database");
}

TEST(SettingsStore, UnresolvablePathsFallBackToTheDataRootItself) {
  TempHome home;
  // A file where the data home should be: the data root cannot be created.
  auto blocked = home.dir() / "blocked";
  pelmora::testing::write_file(blocked, "x");
  ::setenv("XDG_DATA_HOME", blocked.c_str(), 1);
  EXPECT_EQ(database_path(), blocked / "ZaliqoPelmora" / "data.db");
}

// The pool itself, with an opener the test controls.
struct CountingOpener {
  std::filesystem::path path;
  // Shared, because the opener keeps copies of these pointers and may run on another thread while
  // the test reads the count.
  std::shared_ptr<std::atomic<int>> opened = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> failures_left = std::make_shared<std::atomic<int>>(0);
  ConnectionPool::Opener opener() const {
    return [path = path, opened = opened, failures_left = failures_left]() -> Result<sqlite::Connection> {
      // fetch_sub returns the value before the subtraction: starting from 3, the calls see 3, 2
      // and 1 and fail, and the fourth sees 0 and opens.
      if (failures_left->fetch_sub(1) > 0) return err(std::string("disk on fire"));
      ++*opened;
      return sqlite::Connection::open(path, 1000ms);
    };
  }
};

TEST(ConnectionPoolTest, FailedOpeningsAreRetriedInTheBackground) {
  TempHome home;
  CountingOpener counting{home.dir() / "pool.db"};
  *counting.failures_left = 3;
  PoolLimits limits;
  limits.connection_timeout = 10s;
  auto pool = ConnectionPool::build(counting.opener(), limits);
  ASSERT_TRUE(pool.ok()) << pool.error();
  EXPECT_EQ((*pool)->open_connections(), 10u);
}

TEST(ConnectionPoolTest, BuildTimeOutCarriesTheLastOpeningError) {
  TempHome home;
  CountingOpener counting{home.dir() / "pool.db"};
  *counting.failures_left = 1'000'000;
  PoolLimits limits;
  limits.connection_timeout = 100ms;
  auto pool = ConnectionPool::build(counting.opener(), limits);
  ASSERT_FALSE(pool.ok());
  EXPECT_EQ(pool.error(), "timed out waiting for connection: disk on fire");
}

TEST(ConnectionPoolTest, MaintenanceRetiresIdleConnectionsAndTopsUp) {
  TempHome home;
  CountingOpener counting{home.dir() / "pool.db"};
  PoolLimits limits;
  limits.idle_timeout = 0ms;
  limits.maintenance_interval = 10ms;
  auto pool = ConnectionPool::build(counting.opener(), limits);
  ASSERT_TRUE(pool.ok());
  // Thirty openings are the first ten plus twenty replacements, more than a single round of
  // retiring could account for.
  EXPECT_TRUE(eventually([&] { return *counting.opened >= 30; }));
  EXPECT_LE((*pool)->open_connections(), 10u);
  EXPECT_TRUE(eventually([&] { return (*pool)->get().ok(); }));
}

TEST(ConnectionPoolTest, HeldConnectionsAreNotRetiredAndOldOnesAre) {
  TempHome home;
  CountingOpener counting{home.dir() / "pool.db"};
  PoolLimits limits;
  limits.max_lifetime = 0ms;
  limits.maintenance_interval = 10ms;
  limits.connection_timeout = 10s;
  auto pool = ConnectionPool::build(counting.opener(), limits);
  ASSERT_TRUE(pool.ok());
  auto held = (*pool)->get();
  ASSERT_TRUE(held.ok());
  int before = *counting.opened;
  // One of the ten connections is held, which leaves nine to retire; 18 further openings mean
  // those nine places were refilled about twice.
  EXPECT_TRUE(eventually([&] { return *counting.opened >= before + 18; }));
  EXPECT_TRUE((*held)->exec("SELECT 1").ok());  // still usable in the holder's hands
}

}  // namespace
}  // namespace pelmora::data
