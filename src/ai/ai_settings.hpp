#pragma once
// The AI assistant's process-wide settings: provider, cloud API keys and the
// local model server's address, kept in memory behind one mutex.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora::ai {

enum class AiProvider { Kesmia, OpenAi, DeepSeek, LmStudio };

std::string_view provider_id(AiProvider provider);
// Exact ids select a cloud provider; any other text selects the local server.
AiProvider provider_from_id(std::string_view id);

// The settings in effect, as the process-wide cell holds them. A present key is
// never empty.
struct AiConfig {
  AiProvider provider = AiProvider::LmStudio;
  std::optional<std::string> kesmia_api_key;
  std::optional<std::string> openai_api_key;
  std::optional<std::string> deepseek_api_key;
  std::string lm_studio_url;
};

// The form that travels over IPC and from the settings manager.
struct AiSettings {
  std::string provider;
  std::optional<std::string> kesmia_api_key;
  std::optional<std::string> openai_api_key;
  std::optional<std::string> deepseek_api_key;
  std::string lm_studio_url;
};

AiSettings to_ai_settings(const AiConfig& config);

struct AiSettingsCell {
  std::mutex mutex;
  AiConfig value;
};

// The process-wide cell, created with the defaults on first use.
std::shared_ptr<AiSettingsCell> ai_settings_cell();
// The defaults: the local server at its usual address, no keys.
AiConfig default_ai_config();
AiConfig ai_settings_copy();

// The rules of every hand-over: the provider always follows; a key or the
// address is replaced only by a present, non-empty value.
void apply_ai_rules(AiConfig& config, const AiSettings& given);
void apply_ai_settings(const AiSettings& given);
// After the user saved the settings: the saved keys are the ones to use, so a
// key cleared on the page is dropped here too. The address follows the rules above.
void apply_saved_ai_settings(const AiSettings& saved);

}  // namespace pelmora::ai
