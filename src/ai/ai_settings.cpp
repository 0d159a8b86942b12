/*
 * Holds the AI settings in one process-wide cell and applies changes to it under its mutex.
 * Incoming settings name the provider by text and may carry empty keys; the rules here turn them
 * into an AiConfig whose keys are either absent or non-empty. Readers take a copy, so they hold
 * the lock only briefly and keep a consistent set while a request runs.
 */
#include "ai/ai_settings.hpp"

#include "utils/net/local_model_server.hpp"

namespace pelmora::ai {
namespace {

bool usable(const std::optional<std::string>& value) { return value && !value->empty(); }

void keep_or_replace(std::optional<std::string>& stored, const std::optional<std::string>& given) {
  if (usable(given)) stored = given;
}

// Unlike keep_or_replace, an absent or empty value clears the stored one.
void take_saved(std::optional<std::string>& stored, const std::optional<std::string>& saved) {
  stored = usable(saved) ? saved : std::nullopt;
}

}  // namespace

std::string_view provider_id(AiProvider provider) {
  switch (provider) {
    case AiProvider::Kesmia: return "kesmia";
    case AiProvider::OpenAi: return "openai";
    case AiProvider::DeepSeek: return "deepseek";
    case AiProvider::LmStudio: return "lmstudio";
  }
  // Reached only for a value outside the enum; it matches the fallback of provider_from_id.
  return "lmstudio";
}

AiProvider provider_from_id(std::string_view id) {
  if (id == "kesmia") return AiProvider::Kesmia;
  if (id == "openai") return AiProvider::OpenAi;
  if (id == "deepseek") return AiProvider::DeepSeek;
  return AiProvider::LmStudio;
}

AiSettings to_ai_settings(const AiConfig& c) {
  return AiSettings{std::string(provider_id(c.provider)), c.kesmia_api_key, c.openai_api_key, c.deepseek_api_key,
                    c.lm_studio_url};
}

AiConfig default_ai_config() {
  AiConfig config;
  config.lm_studio_url = kDefaultLmStudioUrl;
  return config;
}

// The handle is allocated and never deleted, so the cell stays usable while other statics are
// destroyed at exit. Initialising a local static is thread-safe, so concurrent first calls get the
// same cell.
std::shared_ptr<AiSettingsCell> ai_settings_cell() {
  // Lives until the process ends; handed out by shared handle.
  static auto* cell = new std::shared_ptr<AiSettingsCell>([] {
    auto made = std::make_shared<AiSettingsCell>();
    made->value = default_ai_config();
    return made;
  }());
  return *cell;
}

AiConfig ai_settings_copy() {
  auto cell = ai_settings_cell();
  std::lock_guard lock(cell->mutex);
  return cell->value;
}

// Takes no lock itself; callers that pass the shared value must hold the cell's mutex.
void apply_ai_rules(AiConfig& config, const AiSettings& given) {
  config.provider = provider_from_id(given.provider);
  keep_or_replace(config.kesmia_api_key, given.kesmia_api_key);
  keep_or_replace(config.openai_api_key, given.openai_api_key);
  keep_or_replace(config.deepseek_api_key, given.deepseek_api_key);
  if (!given.lm_studio_url.empty()) config.lm_studio_url = given.lm_studio_url;
}

void apply_ai_settings(const AiSettings& given) {
  auto cell = ai_settings_cell();
  std::lock_guard lock(cell->mutex);
  apply_ai_rules(cell->value, given);
}

void apply_saved_ai_settings(const AiSettings& saved) {
  auto cell = ai_settings_cell();
  std::lock_guard lock(cell->mutex);
  apply_ai_rules(cell->value, saved);
  // Must follow the general rules, which would keep an old key: with "abc" stored and "" saved,
  // they leave "abc" and this step drops it. One lock covers both, so no reader sees the state in
  // between.
  take_saved(cell->value.kesmia_api_key, saved.kesmia_api_key);
  take_saved(cell->value.openai_api_key, saved.openai_api_key);
  take_saved(cell->value.deepseek_api_key, saved.deepseek_api_key);
}

}  // namespace pelmora::ai
