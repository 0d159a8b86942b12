/*
 * Checks the settings commands: saving, reading, resetting and setting single values, the
 * agreement flag, and how much of this reaches the AI settings. The fixture calls commands inside
 * the test process on a temporary home, and all its tests but the first start the data layer,
 * without which there is no configuration manager. Results are compared in up to three places: the
 * command's answer, the rows of the config table and the AI settings held in memory. The last
 * three tests run the executable instead, with a new process for each command, so only what was
 * stored on disk carries over.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ai/ai_settings.hpp"
#include "app/data_layer.hpp"
#include "commands/register_all.hpp"
#include "data/config_manager.hpp"
#include "support/call_command.hpp"
#include "support/run_pelmora.hpp"
#include "support/sqlite_peek.hpp"
#include "support/temp_home.hpp"

namespace pelmora::commands {
namespace {

using pelmora::testing::call_command;
using pelmora::testing::TempHome;

// Differs from kDefaults in every field but the two null API keys, so a field that is lost or left
// at its default shows up. Answers are compared with this as text, so the order of the keys and
// the lack of spaces count too.
const std::string kSaved =
    R"({"default_export_path":"/tmp/out","theme":"dark","gpu_enabled":true,"gpu_device_id":1,"gpu_threads":6,)"
    R"("gpu_memory_limit":50,"batch_size":3,"ai_provider":"deepseek","kesmia_api_key":null,)"
    R"("openai_api_key":null,"deepseek_api_key":"sk-deepseek-777","lm_studio_url":"http://127.0.0.1:1234",)"
    R"("request_interval":2000,"max_retries":2})";

// The record before anything is saved and after a reset. Its gpu_threads of 8 is also the row
// value the thread count test expects once a reset has run.
const std::string kDefaults =
    R"({"default_export_path":"","theme":"system","gpu_enabled":false,"gpu_device_id":0,"gpu_threads":8,)"
    R"("gpu_memory_limit":80,"batch_size":1,"ai_provider":"lmstudio","kesmia_api_key":null,)"
    R"("openai_api_key":null,"deepseek_api_key":null,"lm_studio_url":"http://localhost:1234",)"
    R"("request_interval":1000,"max_retries":3})";

class SettingsCommands : public ::testing::Test {
 protected:
  // ASSERT_TRUE returns from this helper only, so a test body still goes on after a failed start.
  void start_data_layer() { ASSERT_TRUE(app::init_data_layer().ok()); }
  ipc::Answer call(const std::string& name, const std::string& json = "{}") { return call_command(name, json); }
  // Gives the answer as JSON text, so a command with nothing to report yields "null". A refusal is
  // recorded with its error text and yields an empty string, so no value is read from a failed
  // answer.
  std::string ok_text(const std::string& name, const std::string& json = "{}") {
    auto answer = call(name, json);
    EXPECT_TRUE(answer.ok()) << name << ": " << answer.error();
    return answer.ok() ? answer->dump() : "";
  }
  // The reverse of ok_text: an unexpected success is recorded with the value it gave, and the
  // error is read only when there is one.
  std::string error_text(const std::string& name, const std::string& json = "{}") {
    auto answer = call(name, json);
    EXPECT_FALSE(answer.ok()) << name << " answered " << (answer.ok() ? answer->dump() : "");
    return answer.ok() ? "" : answer.error();
  }

  // googletest makes a new fixture object for each test, so the home is built before every test
  // body and removed from use after it.
  TempHome home;
};

// start_data_layer is not called here, so there is no manager. The arguments are all well formed,
// which leaves the missing manager as the only reason for a refusal.
TEST_F(SettingsCommands, WithoutTheManagerOnlySelectDirectoryAndExitWork) {
  for (auto [name, args] :
       std::vector<std::pair<std::string, std::string>>{{"get_settings", "{}"},
                                                        {"save_settings", R"({"settings":)" + kSaved + "}"},
                                                        {"reset_settings", "{}"},
                                                        {"get_setting", R"({"key":"theme"})"},
                                                        {"set_setting", R"({"key":"theme","value":"dark"})"},
                                                        {"check_agreement_accepted", "{}"},
                                                        {"save_agreement_accepted", "{}"}}) {
    EXPECT_EQ(error_text(name, args), "配置管理器未初始化") << name;
  }
  EXPECT_EQ(ok_text("select_directory"), "null");
  // The handle is kept so that the exit code can be read after the call: exit_app only records it
  // there, and the test process runs on.
  auto app = std::make_shared<ipc::HeadlessApp>();
  auto answer = call_command(command_table(), "exit_app", Json::object(), app);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(app->exit_code(), 0);
  // save_settings did not reach the AI settings either.
  EXPECT_EQ(ai::ai_settings_copy().provider, ai::AiProvider::LmStudio);
}

TEST_F(SettingsCommands, SaveThenGetAnswersTheSavedRecordAndTheAiUsesIt) {
  start_data_layer();
  EXPECT_EQ(ok_text("get_settings"), kDefaults);
  EXPECT_EQ(ok_text("save_settings", R"({"settings":)" + kSaved + "}"), "null");
  EXPECT_EQ(ok_text("get_settings"), kSaved);
  // One save reaches both the record and the AI settings of the running process: provider, key and
  // address are the new ones without a restart.
  EXPECT_EQ(ok_text("get_ai_settings"),
            R"({"provider":"deepseek","kesmia_api_key":null,"openai_api_key":null,)"
            R"("deepseek_api_key":"sk-deepseek-777","lm_studio_url":"http://127.0.0.1:1234"})");
  // A single setting is answered as a string whatever its type in the record, so the number 6
  // comes back as "6".
  EXPECT_EQ(ok_text("get_setting", R"({"key":"gpu_threads"})"), R"("6")");
  EXPECT_EQ(ok_text("get_setting", R"({"key":"deepseek_api_key"})"), R"("sk-deepseek-777")");
}

TEST_F(SettingsCommands, AKeyClearedAndSavedIsDroppedByTheAiAtOnce) {
  start_data_layer();
  ASSERT_EQ(ok_text("save_settings", R"({"settings":)" + kSaved + "}"), "null");
  // The first save put a key in place, so this second record has something to remove. It differs
  // from the first only in its keys.
  Json cleared = Json::parse(kSaved);
  cleared["deepseek_api_key"] = nullptr;
  cleared.erase("openai_api_key");  // a missing key means none as well
  ASSERT_EQ(ok_text("save_settings", Json{{"settings", cleared}}.dump()), "null");
  EXPECT_EQ(Json::parse(ok_text("get_settings"))["deepseek_api_key"], nullptr);
  EXPECT_FALSE(ai::ai_settings_copy().deepseek_api_key.has_value());
  // Clearing a key does not delete its row: the query still finds one, while get_settings answers
  // null for it.
  EXPECT_EQ(
      pelmora::testing::query_rows(data::database_path(), "SELECT value FROM config WHERE key = 'deepseek_api_key'"),
      (std::vector<std::vector<std::string>>{{""}}));
}

// The three inputs fail while the argument is decoded, so the error names the argument and the
// command, and neither the record nor the table is reached.
TEST_F(SettingsCommands, MalformedSettingsAreRefusedBeforeAnythingChanges) {
  start_data_layer();
  Json no_theme = Json::parse(kSaved);
  no_theme.erase("theme");
  EXPECT_EQ(error_text("save_settings", Json{{"settings", no_theme}}.dump()),
            "invalid args `settings` for command `save_settings`: missing field `theme`");
  Json bad_type = Json::parse(kSaved);
  bad_type["gpu_threads"] = -1;
  EXPECT_EQ(error_text("save_settings", Json{{"settings", bad_type}}.dump()),
            "invalid args `settings` for command `save_settings`: invalid value: integer `-1`, expected u32");
  // An array is judged by its length and not refused for its type: the record has 14 fields, so
  // two elements are too few.
  EXPECT_EQ(error_text("save_settings", R"({"settings":[1,2]})"),
            "invalid args `settings` for command `save_settings`: invalid length 2, expected struct AppSettings "
            "with 14 elements");
  EXPECT_EQ(ok_text("get_settings"), kDefaults);
  // The empty table also shows that starting the data layer writes no rows: the defaults answered
  // above do not come from the store.
  EXPECT_TRUE(pelmora::testing::query_rows(data::database_path(), "SELECT key FROM config").empty());
}

// The speech service recognises with 1 to 256 threads and refuses any other count.
TEST_F(SettingsCommands, ThreadCountsTheSpeechServiceRefusesAreNeitherSavedNorSet) {
  start_data_layer();
  struct Case {
    std::uint64_t threads;
    bool accepted;
  };
  // Both limits are tried with their neighbours: 0 and 1, then 256 and 257. The last count is the
  // largest u32, so it passes decoding and must be stopped by the range check itself.
  for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{255, true}, Case{256, true},
                        Case{257, false}, Case{10000, false}, Case{4294967295, false}}) {
    SCOPED_TRACE(c.threads);
    // Every case starts from the defaults, in the table as well: a reset writes them out, which is
    // why a refused case can find a gpu_threads row holding 8.
    ASSERT_EQ(ok_text("reset_settings"), kDefaults);
    Json settings = Json::parse(kSaved);
    settings["gpu_threads"] = c.threads;
    const std::string refusal = "线程数无效: " + std::to_string(c.threads) + " (应为 1 到 256)";
    // Taken anew for each case, because an accepted save hands deepseek to the AI settings and the
    // reset does not take it back.
    const ai::AiProvider provider_before = ai::ai_settings_copy().provider;
    if (c.accepted) {
      EXPECT_EQ(ok_text("save_settings", Json{{"settings", settings}}.dump()), "null");
      EXPECT_EQ(ok_text("get_settings"), settings.dump());
      EXPECT_EQ(ok_text("set_setting", Json{{"key", "gpu_threads"}, {"value", std::to_string(c.threads)}}.dump()),
                "null");
    } else {
      // Both ways of writing the value give the same refusal, each behind its own prefix. For 257
      // the save answers 保存设置失败 and the single setting 设置失败, followed by the same text with the
      // count.
      EXPECT_EQ(error_text("save_settings", Json{{"settings", settings}}.dump()), "保存设置失败: " + refusal);
      EXPECT_EQ(error_text("set_setting", Json{{"key", "gpu_threads"}, {"value", std::to_string(c.threads)}}.dump()),
                "设置失败: " + refusal);
      // Nothing changed: neither the record nor its rows.
      EXPECT_EQ(ok_text("get_settings"), kDefaults);
      EXPECT_EQ(pelmora::testing::query_rows(data::database_path(),
                                             "SELECT value FROM config WHERE key = 'gpu_threads'"),
                std::vector<std::vector<std::string>>{{"8"}});
      EXPECT_EQ(ai::ai_settings_copy().provider, provider_before);
    }
  }
}

TEST_F(SettingsCommands, FailedSaveAnswersItsTextAndChangesNothing) {
  start_data_layer();
  // The trigger stops the insert of one row only, so others may already have been written when the
  // save fails. ABORT undoes just the failing statement in SQLite, so the save itself has to take
  // back the rest.
  pelmora::testing::exec_sql(data::database_path(),
                             "CREATE TRIGGER refuse BEFORE INSERT ON config WHEN NEW.key = 'max_retries' "
                             "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
  EXPECT_EQ(error_text("save_settings", R"({"settings":)" + kSaved + "}"),
            "保存设置失败: 数据库错误: 查询失败: database or disk is full");
  EXPECT_EQ(ok_text("get_settings"), kDefaults);
  // The AI settings change only after the store has accepted the record. Handing them over earlier
  // would leave the AI on deepseek after a failed save.
  EXPECT_EQ(ai::ai_settings_copy().provider, ai::AiProvider::LmStudio);
  EXPECT_EQ(error_text("reset_settings"), "重置设置失败: 数据库错误: 查询失败: database or disk is full");
  // No row is left from the failed save or the failed reset, so both write all of their rows or
  // none.
  EXPECT_TRUE(pelmora::testing::query_rows(data::database_path(), "SELECT key FROM config").empty());
}

TEST_F(SettingsCommands, ResetAnswersTheDefaultsAndLeavesTheAiAsItWas) {
  start_data_layer();
  ASSERT_EQ(ok_text("save_settings", R"({"settings":)" + kSaved + "}"), "null");
  EXPECT_EQ(ok_text("reset_settings"), kDefaults);
  EXPECT_EQ(ok_text("get_settings"), kDefaults);
  // The key from the earlier save is still in use by the AI although the record no longer holds
  // it. The fallback "?" turns a missing key into a plain mismatch.
  EXPECT_EQ(ai::ai_settings_copy().deepseek_api_key.value_or("?"), "sk-deepseek-777");
}

TEST_F(SettingsCommands, SingleSettingsAndTheirErrorTexts) {
  start_data_layer();
  EXPECT_EQ(ok_text("get_setting", R"({"key":"agreement_accepted"})"), "null");
  EXPECT_EQ(ok_text("get_setting", R"({"key":"openai_api_key"})"), "null");
  // The agreement flag shares the config table, yet set_setting does not accept it as a key. It is
  // written by save_agreement_accepted.
  EXPECT_EQ(error_text("set_setting", R"({"key":"agreement_accepted","value":"true"})"),
            "设置失败: 配置保存失败: 未知配置项: agreement_accepted");
  // Keys are matched with their case, so Theme is unknown although theme exists.
  EXPECT_EQ(error_text("set_setting", R"({"key":"Theme","value":"dark"})"),
            "设置失败: 配置保存失败: 未知配置项: Theme");
  // An exponent is refused as a whole and not cut down to 1. A leading plus is accepted: further
  // down, "+5" is read as a number and comes back as "5".
  EXPECT_EQ(error_text("set_setting", R"({"key":"batch_size","value":"1e3"})"),
            "设置失败: 配置解析失败: 无法解析数字: 1e3");
  EXPECT_EQ(error_text("set_setting", R"({"key":"gpu_enabled","value":"yes"})"),
            "设置失败: 配置解析失败: 无法解析布尔值: yes");
  // A missing argument is found while decoding, so this text has the argument prefix and not the
  // 设置失败 of the command itself.
  EXPECT_EQ(error_text("set_setting", R"({"key":"theme"})"),
            "invalid args `value` for command `set_setting`: command set_setting missing required key value");
  // None of the refused calls above left a row behind. This must stay ahead of the successful
  // calls that follow, which do write rows.
  EXPECT_TRUE(pelmora::testing::query_rows(data::database_path(), "SELECT key FROM config").empty());

  EXPECT_EQ(ok_text("set_setting", R"({"key":"batch_size","value":"+5"})"), "null");
  EXPECT_EQ(ok_text("get_setting", R"({"key":"batch_size"})"), R"("5")");
  // Not handed to the AI settings until the next start.
  EXPECT_EQ(ok_text("set_setting", R"({"key":"ai_provider","value":"openai"})"), "null");
  EXPECT_EQ(ai::ai_settings_copy().provider, ai::AiProvider::LmStudio);
}

TEST_F(SettingsCommands, AgreementIsRememberedInTheStore) {
  start_data_layer();
  EXPECT_EQ(ok_text("check_agreement_accepted"), "false");
  EXPECT_EQ(ok_text("save_agreement_accepted"), "null");
  EXPECT_EQ(ok_text("check_agreement_accepted"), "true");
  EXPECT_EQ(
      pelmora::testing::query_rows(data::database_path(), "SELECT value FROM config WHERE key = 'agreement_accepted'"),
      (std::vector<std::vector<std::string>>{{"true"}}));
  // The row is changed without going through the commands and the next check sees it, so the flag
  // is read from the table and not from memory. Only the exact text true counts, so TRUE means not
  // accepted.
  pelmora::testing::exec_sql(data::database_path(),
                             "UPDATE config SET value = 'TRUE' WHERE key = 'agreement_accepted'");
  EXPECT_EQ(ok_text("check_agreement_accepted"), "false");
}

TEST(SettingsThroughTheExecutable, SavedInOneProcessReadInTheNext) {
  TempHome home;
  auto saved = pelmora::testing::invoke_pelmora("save_settings", R"({"settings":)" + kSaved + "}");
  ASSERT_EQ(saved.exit_code, 0) << saved.err;
  EXPECT_EQ(saved.out, "null\n");
  auto read = pelmora::testing::invoke_pelmora("get_settings");
  ASSERT_EQ(read.exit_code, 0) << read.err;
  EXPECT_EQ(read.out, kSaved + "\n");
  // This process was never given the key: it finds it in the store and restores the AI settings at
  // its start, which the log check below confirms.
  auto ai = pelmora::testing::invoke_pelmora("get_ai_settings");
  EXPECT_EQ(Json::parse(ai.out)["deepseek_api_key"], "sk-deepseek-777");

  EXPECT_EQ(pelmora::testing::invoke_pelmora("save_agreement_accepted").out, "null\n");
  EXPECT_EQ(pelmora::testing::invoke_pelmora("check_agreement_accepted").out, "true\n");
  // The key must not be readable in the database file, although the later processes above could
  // still recover it in full.
  EXPECT_EQ(pelmora::testing::read_file(home.root() / "data" / "data.db").find("sk-deepseek-777"), std::string::npos);

  // The log tells what happened without the key.
  std::string log_text;
  // Each command ran in its own process and the order of directory entries is not defined, so all
  // log files are joined before they are searched.
  for (const auto& entry : std::filesystem::directory_iterator(home.root() / "logs"))
    log_text += pelmora::testing::read_file(entry.path());
  EXPECT_NE(log_text.find("INFO 保存应用设置..."), std::string::npos) << log_text;
  EXPECT_NE(log_text.find("INFO 设置保存成功，AI 提供者: deepseek"), std::string::npos);
  EXPECT_NE(log_text.find("INFO 恢复 AI 设置，提供者: deepseek"), std::string::npos);
  // Searching for the tail of the key also catches a log line that shows only its end. The word
  // deepseek alone would not do, since the provider's name is logged.
  EXPECT_EQ(log_text.find("deepseek-777"), std::string::npos);
}

TEST(SettingsThroughTheExecutable, ARowHoldingABlobReadsAsAbsentWithAWarning) {
  TempHome home;
  ASSERT_EQ(pelmora::testing::invoke_pelmora("save_settings", R"({"settings":)" + kSaved + "}").exit_code, 0);
  ASSERT_EQ(pelmora::testing::invoke_pelmora("save_agreement_accepted").exit_code, 0);
  // Another tool stored blobs where text belongs.
  const auto db = home.root() / "data" / "data.db";
  // SQLite keeps a blob as it is even in a text column, so these three rows now hold a value that
  // is not text.
  pelmora::testing::exec_sql(db,
                             "UPDATE config SET value = x'00ff10' WHERE key IN "
                             "('theme', 'deepseek_api_key', 'agreement_accepted')");

  auto read = pelmora::testing::invoke_pelmora("get_settings");
  ASSERT_EQ(read.exit_code, 0) << read.err;
  Json settings = Json::parse(read.out);
  // Only the damaged rows count as absent: theme falls back to its default and the key to null,
  // while ai_provider keeps its saved value.
  EXPECT_EQ(settings["theme"], "system");
  EXPECT_EQ(settings["deepseek_api_key"], nullptr);
  EXPECT_EQ(settings["ai_provider"], "deepseek");
  EXPECT_EQ(pelmora::testing::invoke_pelmora("check_agreement_accepted").out, "false\n");
  EXPECT_EQ(pelmora::testing::invoke_pelmora("get_setting", R"({"key":"theme"})").out, "\"system\"\n");

  auto reset = pelmora::testing::invoke_pelmora("reset_settings");
  ASSERT_EQ(reset.exit_code, 0) << reset.err;
  EXPECT_EQ(reset.out, kDefaults + "\n");
  // The reset replaces the blob with text, so the damage does not outlast it.
  EXPECT_EQ(pelmora::testing::query_rows(db, "SELECT typeof(value) FROM config WHERE key = 'theme'"),
            (std::vector<std::vector<std::string>>{{"text"}}));

  std::string log_text;
  for (const auto& entry : std::filesystem::directory_iterator(home.root() / "logs"))
    log_text += pelmora::testing::read_file(entry.path());
  EXPECT_NE(log_text.find(" WARN 配置项 theme 的值不是文本，视为未设置"), std::string::npos) << log_text;
  EXPECT_NE(log_text.find(" WARN 配置项 deepseek_api_key 的值不是文本，视为未设置"), std::string::npos);
}

// Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
// here. The command has to notice that this is no regular file and fail; otherwise the test would
// wait forever.
TEST(SettingsThroughTheExecutable, AKeyFileThatIsAFifoFailsTheKeySaveInsteadOfHanging) {
  TempHome home;
  const auto keys = home.config_home() / "ZaliqoPelmora";
  // mkfifo does not create parent folders, so they must exist first.
  std::filesystem::create_directories(keys);
  ASSERT_EQ(::mkfifo((keys / "secret.key").c_str(), 0600), 0);
  auto saved = pelmora::testing::invoke_pelmora("set_setting", R"({"key":"openai_api_key","value":"sk-1"})");
  EXPECT_EQ(saved.exit_code, 1);
  EXPECT_NE(saved.err.find("密钥文件无效"), std::string::npos) << saved.err;
  // The bad key file fails only the saving of a key; a setting that needs no key can still be
  // read.
  EXPECT_EQ(pelmora::testing::invoke_pelmora("get_setting", R"({"key":"theme"})").out, "\"system\"\n");
}

}  // namespace
}  // namespace pelmora::commands
