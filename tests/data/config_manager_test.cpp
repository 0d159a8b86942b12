/*
 * Checks that ConfigManager keeps its settings in memory and the config table of the SQLite store
 * in step. Settings go in through commit_settings, save_all_settings or set_setting_value, and the
 * tests look at the result in three ways: through the same manager, through a fresh one that loads
 * the rows again, and in the raw rows and bytes of the store. API keys take a longer path, since
 * they are encrypted with a key file in the configuration folder before they reach a row. A save
 * that fails must leave both memory and rows as they were.
 */
#include "data/config_manager.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <tuple>

#include "data/api_key_rows.hpp"
#include "ipc/records/settings_records.hpp"
#include "platform/data_protection.hpp"
#include "support/sqlite_peek.hpp"
#include "support/temp_home.hpp"
#include "utils/log/log_writer.hpp"
#include "utils/log/logger.hpp"

namespace pelmora::data {
namespace {

using pelmora::testing::exec_sql;
using pelmora::testing::query_rows;
using pelmora::testing::read_file;
using pelmora::testing::TempHome;
using Rows = std::vector<std::vector<std::string>>;

class ConfigManagerTest : public ::testing::Test {
 protected:
  // A separate store file per case of a table.
  std::shared_ptr<Database> open_case(int n) {
    auto db = open_database(home.dir() / ("case-" + std::to_string(n)) / "data.db");
    EXPECT_TRUE(db.ok()) << db.error().text();
    return *db;
  }
  std::shared_ptr<Database> open() {
    auto db = open_database(database_path());
    EXPECT_TRUE(db.ok()) << db.error().text();
    return *db;
  }
  // Loads from the home's one store file, so a test can tell what was really saved from what an
  // older manager still holds in memory.
  std::shared_ptr<ConfigManager> fresh_manager() {
    auto manager = new_config_manager(open());
    EXPECT_TRUE(manager.ok()) << manager.error().text();
    return *manager;
  }
  std::string row(const std::string& key) {
    auto rows = query_rows(database_path(), "SELECT value FROM config WHERE key = '" + key + "'");
    return rows.empty() ? "<none>" : rows[0][0];
  }
  std::string db_bytes() { return read_file(database_path()); }

  TempHome home;
};

// Every field differs from its default, so a field that is not saved or not loaded shows up when
// whole settings are compared. A new setting needs a line here too, or its loss would go
// unnoticed.
AppSettings everything_changed() {
  AppSettings s;
  s.default_export_path = "/home/me/导出";
  s.theme = "dark";
  s.gpu_enabled = true;
  s.gpu_device_id = -2;
  s.gpu_threads = 16;
  s.gpu_memory_limit = 60;
  s.batch_size = 4;
  s.ai_provider = "openai";
  s.kesmia_api_key = "kesmia-KEY-0001";
  s.openai_api_key = "sk-openai-KEY-0002";
  s.deepseek_api_key = "sk-deepseek-KEY-0003";
  s.lm_studio_url = "http://127.0.0.1:4321";
  // Above 4294967295, the largest 32-bit value, so the interval has to stay 64 bits wide all the
  // way to the row and back.
  s.request_interval = 5'000'000'000ull;
  s.max_retries = 7;
  return s;
}

TEST_F(ConfigManagerTest, EmptyStoreGivesTheDefaults) {
  auto manager = fresh_manager();
  // The whole JSON text is compared, so the field names, their order and null for an absent key
  // are all fixed here.
  EXPECT_EQ(ipc::to_json(manager->settings_snapshot()).dump(),
            R"({"default_export_path":"","theme":"system","gpu_enabled":false,"gpu_device_id":0,"gpu_threads":8,)"
            R"("gpu_memory_limit":80,"batch_size":1,"ai_provider":"lmstudio","kesmia_api_key":null,)"
            R"("openai_api_key":null,"deepseek_api_key":null,"lm_studio_url":"http://localhost:1234",)"
            R"("request_interval":1000,"max_retries":3})");
}

// key, row text, the value loaded, and whether set_setting_value accepts the text.
const std::vector<std::tuple<std::string, std::string, std::string, bool>> kNumberRows = {
    {"batch_size", "+5", "5", true},
    {"batch_size", "007", "7", true},
    {"batch_size", "", "1", false},
    {"batch_size", " 5", "1", false},
    {"batch_size", "5 ", "1", false},
    {"batch_size", "1e3", "1", false},
    {"batch_size", "5.0", "1", false},
    {"batch_size", "-3", "1", false},
    {"batch_size", "+-3", "1", false},
    {"batch_size", "4294967295", "4294967295", true},
    {"batch_size", "4294967296", "1", false},
    {"gpu_threads", "abc", "4", false},
    {"gpu_threads", "-1", "4", false},
    {"gpu_memory_limit", "abc", "80", false},
    {"max_retries", "-1", "3", false},
    {"gpu_device_id", "-3", "-3", true},
    {"gpu_device_id", "+3", "3", true},
    {"gpu_device_id", "-2147483648", "-2147483648", true},
    {"gpu_device_id", "2147483648", "0", false},
    {"gpu_device_id", "-", "0", false},
    {"request_interval", "5000000000", "5000000000", true},
    {"request_interval", "18446744073709551615", "18446744073709551615", true},
    {"request_interval", "18446744073709551616", "1000", false},
    {"request_interval", "١٢", "1000", false},  // non-ASCII digits
};

TEST_F(ConfigManagerTest, NumberRowsLoadByTheRulesOrFallBack) {
  int n = 0;
  for (const auto& [key, text, loaded, accepted] : kNumberRows) {
    auto db = open_case(++n);
    // The row is written directly, without the checks of set_setting_value, so that texts it would
    // refuse can be in the store when the manager loads. Each case has its own store and starts
    // without rows from the one before.
    ASSERT_TRUE(write_config_value(*db, key, text).ok());
    auto manager = new_config_manager(db);
    ASSERT_TRUE(manager.ok());
    // The fallback for an unreadable row need not be the default of an empty store: gpu_threads
    // loads "abc" as 4, while a store without that row gives 8.
    EXPECT_EQ((*manager)->get_setting_value(key).value_or("?"), loaded) << key << " row \"" << text << "\"";
  }
}

TEST_F(ConfigManagerTest, SetSettingParsesNumbersStrictlyAndKeepsTheTextAsGiven) {
  auto manager = fresh_manager();
  // One manager goes through all the rows, so a refusal is checked against whatever the last
  // accepted text left. After "007" is accepted, refusing "" must leave 7 in memory and "007" in
  // the row.
  for (const auto& [key, text, loaded, accepted] : kNumberRows) {
    auto before = manager->get_setting_value(key);
    auto before_row = row(key);
    auto set = manager->set_setting_value(key, text);
    if (accepted) {
      ASSERT_TRUE(set.ok()) << key << " \"" << text << "\"";
      EXPECT_EQ(manager->get_setting_value(key).value_or("?"), loaded);
      EXPECT_EQ(row(key), text);
    } else {
      ASSERT_FALSE(set.ok()) << key << " \"" << text << "\"";
      EXPECT_EQ(set.error().text(), "配置解析失败: 无法解析数字: " + text);
      EXPECT_EQ(manager->get_setting_value(key), before);
      EXPECT_EQ(row(key), before_row);
    }
  }
  // Stored as given, loaded as the number.
  ASSERT_TRUE(manager->set_setting_value("batch_size", "+5").ok());
  EXPECT_EQ(fresh_manager()->settings_snapshot().batch_size, 5u);
}

TEST_F(ConfigManagerTest, GpuEnabledIsFalseOnlyForExactlyFalse) {
  int n = 0;
  for (const auto& [text, expected] : std::vector<std::pair<std::string, bool>>{
           {"false", false}, {"true", true}, {"TRUE", true}, {"yes", true}, {"", true}, {"False", true}}) {
    auto db = open_case(++n);
    ASSERT_TRUE(write_config_value(*db, "gpu_enabled", text).ok());
    auto manager = new_config_manager(db);
    ASSERT_TRUE(manager.ok());
    EXPECT_EQ((*manager)->settings_snapshot().gpu_enabled, expected) << "row \"" << text << "\"";
  }
  // Setting is stricter than loading: "yes" in a row loads as true, but set_setting_value refuses
  // it. This manager uses the home's own store, which the cases above did not touch, so the value
  // starts as false.
  auto manager = fresh_manager();
  auto set = manager->set_setting_value("gpu_enabled", "yes");
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().text(), "配置解析失败: 无法解析布尔值: yes");
  EXPECT_FALSE(manager->settings_snapshot().gpu_enabled);
  ASSERT_TRUE(manager->set_setting_value("gpu_enabled", "true").ok());
  EXPECT_EQ(manager->get_setting_value("gpu_enabled").value_or("?"), "true");
}

TEST_F(ConfigManagerTest, UnknownKeysAreRefusedExactlyAndWriteNothing) {
  auto manager = fresh_manager();
  // Keys are compared exactly: "Theme" and "theme " differ from a known key only in case or by a
  // trailing space, and both are unknown.
  for (const std::string key : {"Theme", "agreement_accepted", "", "theme "}) {
    auto set = manager->set_setting_value(key, "dark");
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.error().text(), "配置保存失败: 未知配置项: " + key);
    EXPECT_FALSE(manager->get_setting_value(key).has_value());
  }
  EXPECT_EQ(manager->settings_snapshot(), default_app_settings());
  // An empty table also shows that creating a manager over a new store writes no rows for the
  // defaults.
  EXPECT_TRUE(query_rows(database_path(), "SELECT key FROM config").empty());
}

TEST_F(ConfigManagerTest, SavedSettingsComeBackInAFreshManager) {
  auto manager = fresh_manager();
  ASSERT_TRUE(manager->commit_settings(everything_changed()).ok());
  EXPECT_EQ(manager->settings_snapshot(), everything_changed());
  // One row for each of the 14 fields of AppSettings, so this number changes when a setting is
  // added or removed.
  EXPECT_EQ(query_rows(database_path(), "SELECT count(*) FROM config"), (Rows{{"14"}}));
  EXPECT_EQ(fresh_manager()->settings_snapshot(), everything_changed());

  // Cleared keys are saved as the empty text and read back as none.
  AppSettings cleared = everything_changed();
  cleared.openai_api_key.reset();
  cleared.deepseek_api_key = "";
  ASSERT_TRUE(manager->commit_settings(cleared).ok());
  EXPECT_EQ(row("openai_api_key"), "");
  EXPECT_EQ(row("deepseek_api_key"), "");
  auto reloaded = fresh_manager()->settings_snapshot();
  EXPECT_FALSE(reloaded.openai_api_key.has_value());
  EXPECT_FALSE(reloaded.deepseek_api_key.has_value());
  EXPECT_EQ(reloaded.kesmia_api_key, everything_changed().kesmia_api_key);
}

TEST_F(ConfigManagerTest, ApiKeysNeverLieOnDiskInClear) {
  auto manager = fresh_manager();
  ASSERT_TRUE(manager->commit_settings(everything_changed()).ok());
  // Protection has to hold on both ways into the store, the save of all settings above and the
  // write of a single one here.
  ASSERT_TRUE(manager->set_setting_value("openai_api_key", "sk-set-one-by-one").ok());
  std::string bytes = db_bytes();
  // "KEY-000" is common to the three sample keys, so it also finds a piece of one, including the
  // openai key that the single write has replaced.
  for (const char* key : {"kesmia-KEY-0001", "sk-deepseek-KEY-0003", "sk-set-one-by-one", "KEY-000"})
    EXPECT_EQ(bytes.find(key), std::string::npos) << key;
  for (const char* field : {"kesmia_api_key", "openai_api_key", "deepseek_api_key"})
    EXPECT_EQ(row(field).rfind("enc:v1:", 0), 0u) << field;
  EXPECT_EQ(fresh_manager()->get_setting_value("openai_api_key").value_or("?"), "sk-set-one-by-one");

  auto key_file = home.config_home() / "ZaliqoPelmora" / "secret.key";
  ASSERT_TRUE(std::filesystem::is_regular_file(key_file));
  // The mask drops the special bits such as setuid and leaves the nine access bits, which must be
  // exactly 0600: the owner reads and writes, nobody else has access.
  EXPECT_EQ(std::filesystem::status(key_file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ConfigManagerTest, LegacyClearRowIsReadAndProtectedAtTheNextSave) {
  {
    auto db = open();
    // A row without the "enc:v1:" prefix is taken as the key itself. It has to be in the store
    // before the manager is made, because the manager reads its rows then.
    ASSERT_TRUE(write_config_value(*db, "deepseek_api_key", "sk-legacy-clear").ok());
  }
  auto manager = fresh_manager();
  EXPECT_EQ(manager->settings_snapshot().deepseek_api_key.value_or("?"), "sk-legacy-clear");
  ASSERT_TRUE(manager->save_all_settings().ok());
  EXPECT_EQ(row("deepseek_api_key").rfind("enc:v1:", 0), 0u);
  // The whole file is searched, not just the row, because SQLite can leave overwritten text in
  // unused parts of a page unless secure_delete is on.
  EXPECT_EQ(db_bytes().find("sk-legacy-clear"), std::string::npos);
  EXPECT_EQ(fresh_manager()->settings_snapshot().deepseek_api_key.value_or("?"), "sk-legacy-clear");
}

TEST_F(ConfigManagerTest, UndecryptableRowReadsAsAbsentAndIsKeptUntilANewKeyIsSaved) {
  auto manager = fresh_manager();
  ASSERT_TRUE(manager->commit_settings(everything_changed()).ok());
  const std::string kept = row("openai_api_key");
  // Another user's key file: the stored rows no longer open.
  pelmora::testing::write_file(home.config_home() / "ZaliqoPelmora" / "secret.key", std::string(32, '\x5a'));

  // The logger has to run before the manager loads, since the warning about an unreadable key is
  // written during loading. The log is then read from its files, so the test first waits until the
  // writer has caught up.
  log::init_logger();
  auto reopened = fresh_manager();
  ASSERT_TRUE(log::active_writer()->wait_until_written(std::chrono::seconds(60)));
  std::string log_text;
  for (const auto& entry : std::filesystem::directory_iterator(home.root() / "logs"))
    log_text += read_file(entry.path());
  EXPECT_NE(log_text.find(" WARN openai_api_key 无法解密"), std::string::npos) << log_text;
  // The warning may name the setting, but the log must hold neither the stored protected text nor
  // any part of a key.
  EXPECT_EQ(log_text.find(kept), std::string::npos);
  EXPECT_EQ(log_text.find("KEY-000"), std::string::npos);

  auto loaded = reopened->settings_snapshot();
  EXPECT_FALSE(loaded.openai_api_key.has_value());
  EXPECT_FALSE(loaded.kesmia_api_key.has_value());
  EXPECT_FALSE(reopened->get_setting_value("openai_api_key").has_value());
  EXPECT_EQ(loaded.theme, "dark");

  // Saving other settings (keys still absent) leaves the unreadable rows as they are.
  loaded.theme = "light";
  // An absent key has two meanings at a save. If the row could be read, as in
  // SavedSettingsComeBackInAFreshManager, absent means cleared and the row becomes empty. If the
  // row could not be decrypted, absent means unknown and the row stays, so it can still be opened
  // should the old key file come back.
  ASSERT_TRUE(reopened->commit_settings(loaded).ok());
  EXPECT_EQ(row("openai_api_key"), kept);
  EXPECT_EQ(row("theme"), "light");

  // A new key replaces the row, readable under the current key file.
  loaded.openai_api_key = "sk-brand-new";
  ASSERT_TRUE(reopened->commit_settings(loaded).ok());
  EXPECT_NE(row("openai_api_key"), kept);
  EXPECT_EQ(fresh_manager()->settings_snapshot().openai_api_key.value_or("?"), "sk-brand-new");
}

TEST_F(ConfigManagerTest, ProtectedRowWithoutAKeyFileReadsAsAbsentAndMakesNoKey) {
  auto manager = fresh_manager();
  ASSERT_TRUE(manager->set_setting_value("kesmia_api_key", "kesmia-secret").ok());
  auto key_file = home.config_home() / "ZaliqoPelmora" / "secret.key";
  // The row just written keeps its prefix but has lost the key file that opens it. The two rows
  // added below have the prefix too, one followed by text that is not base64 and one by only four
  // characters.
  std::filesystem::remove(key_file);
  exec_sql(database_path(),
           "INSERT INTO config (key, value) VALUES ('openai_api_key', 'enc:v1:not base64!'), "
           "('deepseek_api_key', 'enc:v1:AAAA')");
  auto reopened = fresh_manager()->settings_snapshot();
  EXPECT_FALSE(reopened.kesmia_api_key.has_value());
  EXPECT_FALSE(reopened.openai_api_key.has_value());
  EXPECT_FALSE(reopened.deepseek_api_key.has_value());
  // Reading must not create a key file: a new key could not open the old rows, and only protecting
  // a key needs one.
  EXPECT_FALSE(std::filesystem::exists(key_file));
}

TEST_F(ConfigManagerTest, SaveInterruptedPartWayLeavesTheOldSettingsEverywhere) {
  auto manager = fresh_manager();
  AppSettings old_settings = everything_changed();
  ASSERT_TRUE(manager->commit_settings(old_settings).ok());
  auto old_rows = query_rows(database_path(), "SELECT key, value, updated_at FROM config ORDER BY key");
  // ABORT undoes only the statement that raised it, not the rows written earlier in the same
  // transaction. The old rows can therefore come back only if the save itself rolls back as a
  // whole.
  exec_sql(database_path(),
           "CREATE TRIGGER fail_late BEFORE INSERT ON config WHEN NEW.key = 'request_interval' "
           "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;");

  AppSettings new_settings = default_app_settings();
  new_settings.theme = "light";
  new_settings.deepseek_api_key = "sk-would-be-new";
  auto saved = manager->commit_settings(new_settings);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().text(), "数据库错误: 查询失败: disk I/O error");
  EXPECT_EQ(manager->settings_snapshot(), old_settings);
  // updated_at is compared as well, so a row written again with its old value would show if its
  // time had moved.
  EXPECT_EQ(query_rows(database_path(), "SELECT key, value, updated_at FROM config ORDER BY key"), old_rows);

  // A single-setting write that fails leaves memory as it was too.
  auto set = manager->set_setting_value("request_interval", "5");
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(manager->settings_snapshot().request_interval, old_settings.request_interval);

  // With the trigger gone the same settings are saved, so the failed attempts have left no open
  // transaction or other state in the way.
  exec_sql(database_path(), "DROP TRIGGER fail_late");
  ASSERT_TRUE(manager->commit_settings(new_settings).ok());
  EXPECT_EQ(fresh_manager()->settings_snapshot(), new_settings);
}

TEST_F(ConfigManagerTest, EmptyApiKeyThroughSetSettingIsNone) {
  auto manager = fresh_manager();
  ASSERT_TRUE(manager->set_setting_value("deepseek_api_key", "sk-1").ok());
  ASSERT_TRUE(manager->set_setting_value("deepseek_api_key", "").ok());
  EXPECT_FALSE(manager->get_setting_value("deepseek_api_key").has_value());
  EXPECT_EQ(row("deepseek_api_key"), "");
  EXPECT_EQ(manager->get_setting_value("theme").value_or("?"), "system");
  // Only for API keys does the empty text mean none; an ordinary text setting such as the theme
  // keeps it as its value.
  ASSERT_TRUE(manager->set_setting_value("theme", "").ok());
  EXPECT_EQ(manager->get_setting_value("theme").value_or("?"), "");
}

TEST_F(ConfigManagerTest, KeyThatCannotBeProtectedIsNeverWrittenAtAll) {
  auto manager = fresh_manager();
  // No place for the key file: the configuration folder is a plain file.
  auto blocked = home.dir() / "config-is-a-file";
  pelmora::testing::write_file(blocked, "x");
  ::setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);

  AppSettings with_key = default_app_settings();
  // The theme could be stored without trouble, but it must not be saved either: one key that
  // cannot be protected stops the whole save, in memory and in the store.
  with_key.theme = "dark";
  with_key.openai_api_key = "sk-must-not-leak";
  auto saved = manager->commit_settings(with_key);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().text().rfind("配置保存失败: API 密钥加密失败: ", 0), 0u) << saved.error().text();
  // The single write must fail as well, rather than fall back to storing the key in clear.
  auto set = manager->set_setting_value("openai_api_key", "sk-must-not-leak");
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(manager->settings_snapshot(), default_app_settings());
  EXPECT_TRUE(query_rows(database_path(), "SELECT key FROM config").empty());
  EXPECT_EQ(db_bytes().find("sk-must-not-leak"), std::string::npos);
}

TEST(ApiKeyRows, ProtectedFormNeverEqualsItsKeyAndReadsBack) {
  TempHome home;
  auto protector = platform::user_data_protector();
  auto a = protect_api_key(*protector, "sk-abc");
  auto b = protect_api_key(*protector, "sk-abc");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a, *b);  // a fresh nonce each time
  auto read = read_api_key_row(*protector, *a);
  EXPECT_EQ(read.state, ApiKeyRow::State::Protected);
  EXPECT_EQ(read.key.value_or("?"), "sk-abc");
  EXPECT_EQ(read_api_key_row(*protector, "sk-plain").state, ApiKeyRow::State::Clear);
  EXPECT_EQ(read_api_key_row(*protector, "").state, ApiKeyRow::State::Empty);
  std::string tampered = *a;
  // Swapping in 'B' when the character is already 'A' makes sure the text really changes. The
  // third character from the end is out of reach of base64 padding, which takes two at most. The
  // prefix stays whole, so the row must count as unreadable and not as a key in clear.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_EQ(read_api_key_row(*protector, tampered).state, ApiKeyRow::State::Unreadable);
}

}  // namespace
}  // namespace pelmora::data
