#include "commands/ai.hpp"

#include "ai/ai_settings.hpp"
#include "ai/lm_studio_check.hpp"

namespace pelmora::commands {
namespace {

using ipc::Answer;
using ipc::Call;
using ipc::CommandKind;

Answer get_ai_settings(const Call&) { return ai::ai_settings_to_json(ai::to_ai_settings(ai::ai_settings_copy())); }

Answer update_ai_settings(const Call& call) {
  PELMORA_TRY(auto settings, call.args.required<ai::AiSettings>("settings"));
  ai::apply_ai_settings(settings);
  return Json(nullptr);
}

Answer check_lm_studio(const Call&) {
  std::string address = ai::ai_settings_copy().lm_studio_url;  // copied: no lock across the request
  return Json(ai::is_lm_studio_running(address));
}

}  // namespace

void register_ai_commands(ipc::Dispatcher& d) {
  d.add("get_ai_settings", CommandKind::Async, get_ai_settings);
  d.add("update_ai_settings", CommandKind::Async, update_ai_settings);
  d.add("check_lm_studio", CommandKind::Async, check_lm_studio);
}

}  // namespace pelmora::commands
