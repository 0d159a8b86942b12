/*
 * Start-up runs in one fixed order: open the database, publish it, build the settings manager on
 * it, publish that, then apply the AI fields of one settings snapshot to the shared AI settings
 * cell. The first step that fails returns its text and skips the rest; whatever was published
 * before it stays published.
 */
#include "app/data_layer.hpp"

#include "ai/ai_fields.hpp"
#include "ai/ai_settings.hpp"
#include "data/config_manager.hpp"
#include "data/database.hpp"
#include "utils/log/logger.hpp"
#include "utils/log/stderr_line.hpp"

namespace pelmora::app {
namespace {

void restore_ai_settings(const data::AppSettings& snapshot) {
  log::info("恢复 AI 设置，提供者: {}", snapshot.ai_provider);
  auto cell = ai::ai_settings_cell();
  // Held until the rules are applied, so code that takes the same mutex does not meet
  // half-restored settings.
  std::lock_guard lock(cell->mutex);
  ai::apply_ai_rules(cell->value, ai::ai_fields(snapshot));
  log::info("AI 设置已恢复");
}

}  // namespace

Status<> init_data_layer() {
  log::info("初始化数据层...");
  auto db = data::open_database(data::database_path());
  if (!db) {
    std::string text = "数据库初始化失败: " + db.error().text();
    log::error("{}", text);
    return err(std::move(text));
  }
  if (!data::publish_database(*db)) return err(std::string("数据库已初始化"));

  auto manager = data::new_config_manager(*db);
  if (!manager) {
    std::string text = "配置管理器初始化失败: " + manager.error().text();
    log::error("{}", text);
    return err(std::move(text));
  }
  // Copied before publication, so the AI fields come from the settings as loaded.
  data::AppSettings snapshot = (*manager)->settings_snapshot();
  if (!data::publish_config_manager(*manager)) return err(std::string("配置管理器已初始化"));

  restore_ai_settings(snapshot);
  log::info("数据层初始化完成");
  return {};
}

void data_layer_init_job() {
  if (auto done = init_data_layer(); !done) print_error_line("数据层初始化失败: " + done.error());
}

}  // namespace pelmora::app
