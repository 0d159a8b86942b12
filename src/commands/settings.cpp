/*
 * Serves the settings page and the user agreement: reading, saving and resetting settings, single
 * values by key, the agreement's state and leaving the app. Most handlers first obtain the shared
 * config manager and fail with its error if there is none, then work on its settings or its
 * database. A save also hands the AI fields on to the AI side, after the commit has succeeded.
 */
#include "commands/settings.hpp"

#include "ai/ai_fields.hpp"
#include "ai/ai_settings.hpp"
#include "data/agreement.hpp"
#include "data/config_manager.hpp"
#include "ipc/app_handle.hpp"
#include "ipc/encode.hpp"
#include "ipc/records/settings_records.hpp"
#include "utils/log/logger.hpp"

namespace pelmora::commands {
namespace {

using ipc::Answer;
using ipc::Call;
using ipc::CommandKind;

Answer get_settings(const Call&) {
  PELMORA_TRY(auto settings, data::current_settings());
  return ipc::to_json(settings);
}

Answer save_settings(const Call& call) {
  // The whole record must decode before the manager is asked for, so a malformed one changes
  // nothing.
  PELMORA_TRY(auto settings, call.args.required<data::AppSettings>("settings"));
  log::info("保存应用设置...");
  PELMORA_TRY(auto manager, data::require_config_manager());
  // The commit comes before the AI side is told. If it fails, the command returns here, and the AI
  // side goes on with what it had instead of running on settings that were never stored.
  if (auto saved = manager->commit_settings(settings); !saved) {
    std::string text = "保存设置失败: " + saved.error().text();
    log::error("{}", text);
    return err(std::move(text));
  }
  ai::apply_saved_ai_settings(ai::ai_fields(settings));
  log::info("设置保存成功，AI 提供者: {}", settings.ai_provider);
  return Json(nullptr);
}

Answer reset_settings(const Call&) {
  PELMORA_TRY(auto manager, data::require_config_manager());
  if (auto saved = manager->commit_settings(data::default_app_settings()); !saved)
    return err("重置设置失败: " + saved.error().text());
  // The answer is read back from the manager after the commit, so the page gets the settings now
  // in force without a second request.
  return ipc::to_json(manager->settings_snapshot());
}

Answer get_setting(const Call& call) {
  PELMORA_TRY(auto key, call.args.text("key"));
  PELMORA_TRY(auto manager, data::require_config_manager());
  auto value = manager->get_setting_value(key);
  return ipc::to_json(value);
}

Answer set_setting(const Call& call) {
  PELMORA_TRY(auto key, call.args.text("key"));
  PELMORA_TRY(auto value, call.args.text("value"));
  PELMORA_TRY(auto manager, data::require_config_manager());
  // Key and value both arrive as text; whether the pair is acceptable is the manager's decision,
  // and its refusal comes back behind the prefix.
  if (auto set = manager->set_setting_value(key, value); !set) return err("设置失败: " + set.error().text());
  return Json(nullptr);
}

Answer check_agreement_accepted(const Call&) {
  PELMORA_TRY(auto manager, data::require_config_manager());
  // The agreement is looked up in the manager's database, not in the settings record that
  // get_settings answers.
  return Json(data::agreement_accepted(manager->database()));
}

Answer save_agreement_accepted(const Call&) {
  PELMORA_TRY(auto manager, data::require_config_manager());
  if (auto saved = data::record_agreement_accepted(manager->database()); !saved)
    return err("保存协议状态失败: " + saved.error().text());
  // Logged only once the record is stored, so this line in the log means that the acceptance was
  // saved.
  log::info("用户已同意用户协议");
  return Json(nullptr);
}

// No dialog: the pages pick folders through the dialog plug-in themselves.
Answer select_directory(const Call&) { return Json(nullptr); }

Answer exit_app(const Call& call) {
  log::info("用户拒绝协议，退出应用");
  // A call may come without an app behind it; then nothing exits and the answer is still null.
  if (call.app) call.app->request_exit(0);
  return Json(nullptr);
}

}  // namespace

void register_settings_commands(ipc::Dispatcher& d) {
  d.add("get_settings", CommandKind::Quick, get_settings);
  d.add("save_settings", CommandKind::Quick, save_settings);
  d.add("reset_settings", CommandKind::Quick, reset_settings);
  d.add("get_setting", CommandKind::Quick, get_setting);
  d.add("set_setting", CommandKind::Quick, set_setting);
  d.add("check_agreement_accepted", CommandKind::Quick, check_agreement_accepted);
  d.add("save_agreement_accepted", CommandKind::Quick, save_agreement_accepted);
  d.add("select_directory", CommandKind::Quick, select_directory);
  d.add("exit_app", CommandKind::Quick, exit_app);
}

}  // namespace pelmora::commands
