/*
 * Checks that starting the data layer opens the database and publishes the stored settings, both
 * as the application settings and as the AI settings derived from them. Tests that need earlier
 * data first write it with store_earlier_run() and only then call init_data_layer(). A second
 * start in the same process is refused, so each test depends on beginning with no data layer set
 * up.
 */
#include "app/data_layer.hpp"

#include <gtest/gtest.h>

#include "ai/ai_settings.hpp"
#include "data/config_manager.hpp"
#include "data/store_settings.hpp"
#include "support/temp_home.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::app {
namespace {

using namespace data;

using namespace std::chrono_literals;
using pelmora::testing::TempHome;

// Stores settings the way an earlier run would have, without publishing anything.
void store_earlier_run(const AppSettings& settings) {
  // The database handle and the manager are locals that end with this function, before the test
  // starts the data layer on the same path. A failed ASSERT_ leaves only this helper, not the
  // calling test.
  auto db = open_database(database_path());
  ASSERT_TRUE(db.ok());
  auto manager = new_config_manager(*db);
  ASSERT_TRUE(manager.ok());
  ASSERT_TRUE((*manager)->commit_settings(settings).ok());
}

TEST(DataLayer, SettingsAreUnavailableUntilTheStartUpPublishesThem) {
  TempHome home;
  auto before = current_settings();
  ASSERT_FALSE(before.ok());
  EXPECT_EQ(before.error(), "配置管理器未初始化");

  ASSERT_TRUE(init_data_layer().ok());
  auto after = current_settings();
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(*after, default_app_settings());
  EXPECT_TRUE(std::filesystem::is_regular_file(home.root() / "data" / "data.db"));

  auto ai = ai::ai_settings_copy();
  EXPECT_EQ(ai.provider, ai::AiProvider::LmStudio);
  EXPECT_EQ(ai.lm_studio_url, "http://localhost:1234");
  EXPECT_FALSE(ai.deepseek_api_key.has_value());

  auto again = init_data_layer();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "数据库已初始化");
}

TEST(DataLayer, StoredProviderAndKeyReachTheAiSettings) {
  TempHome home;
  AppSettings saved;
  saved.ai_provider = "deepseek";
  saved.deepseek_api_key = "sk-stored-deepseek";
  saved.lm_studio_url = "http://127.0.0.1:5555";
  store_earlier_run(saved);

  ASSERT_TRUE(init_data_layer().ok());
  auto ai = ai::ai_settings_copy();
  EXPECT_EQ(ai.provider, ai::AiProvider::DeepSeek);
  EXPECT_EQ(ai.deepseek_api_key.value_or("?"), "sk-stored-deepseek");
  EXPECT_FALSE(ai.openai_api_key.has_value());
  EXPECT_EQ(ai.lm_studio_url, "http://127.0.0.1:5555");
}

TEST(DataLayer, UnknownProviderAndEmptyAddressKeepTheAiDefaults) {
  TempHome home;
  AppSettings saved;
  // The capitalised spelling matches no provider, so the AI side stays on LmStudio, while the
  // application settings keep the stored text unchanged. The empty address is treated the same
  // way.
  saved.ai_provider = "OpenAI";
  saved.lm_studio_url = "";
  store_earlier_run(saved);

  ASSERT_TRUE(init_data_layer().ok());
  auto ai = ai::ai_settings_copy();
  EXPECT_EQ(ai.provider, ai::AiProvider::LmStudio);
  EXPECT_EQ(ai.lm_studio_url, "http://localhost:1234");
  auto settings = current_settings();
  EXPECT_EQ(settings->ai_provider, "OpenAI");
  EXPECT_EQ(settings->lm_studio_url, "");
}

TEST(DataLayer, StoreThatCannotBeOpenedLeavesTheSettingsUnavailable) {
  TempHome home;
  StoreSettings store;
  // The failure is reported only after waiting for a connection, so a short timeout keeps the test
  // quick.
  store.connection_timeout = 200ms;
  install_settings(store);
  std::filesystem::create_directories(home.root() / "data" / "data.db");  // a folder where the file belongs

  ::testing::internal::CaptureStderr();
  data_layer_init_job();
  std::string stderr_text = ::testing::internal::GetCapturedStderr();
  // The job returns nothing to check; its error goes to stderr, with each layer putting its own
  // prefix before the cause.
  EXPECT_EQ(stderr_text,
            "数据层初始化失败: 数据库初始化失败: 数据库连接失败: timed out waiting for connection: "
            "unable to open database file\n");
  EXPECT_EQ(current_settings().error(), "配置管理器未初始化");
  EXPECT_EQ(ai::ai_settings_copy().provider, ai::AiProvider::LmStudio);
}

}  // namespace
}  // namespace pelmora::app
