#pragma once
// The fourteen user settings and their text forms (rows and single-setting access).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/config_error.hpp"
#include "utils/net/local_model_server.hpp"
#include "utils/result.hpp"

namespace pelmora::data {

struct AppSettings {
  std::string default_export_path;
  std::string theme = "system";
  bool gpu_enabled = false;
  std::int32_t gpu_device_id = 0;
  std::uint32_t gpu_threads = 8;
  std::uint32_t gpu_memory_limit = 80;
  std::uint32_t batch_size = 1;
  std::string ai_provider = "lmstudio";
  std::optional<std::string> kesmia_api_key;
  std::optional<std::string> openai_api_key;
  std::optional<std::string> deepseek_api_key;
  std::string lm_studio_url = kDefaultLmStudioUrl;
  std::uint64_t request_interval = 1000;
  std::uint32_t max_retries = 3;

  bool operator==(const AppSettings&) const = default;
};

// Field names in declared order: JSON members, row keys, load and save order.
inline constexpr std::array<std::string_view, 14> kSettingKeys = {
    "default_export_path", "theme",         "gpu_enabled",      "gpu_device_id",  "gpu_threads",
    "gpu_memory_limit",    "batch_size",    "ai_provider",      "kesmia_api_key", "openai_api_key",
    "deepseek_api_key",    "lm_studio_url", "request_interval", "max_retries"};

AppSettings default_app_settings();

// The recognition threads the speech service accepts; it refuses any other count.
inline constexpr std::uint32_t kMinGpuThreads = 1;
inline constexpr std::uint32_t kMaxGpuThreads = 256;

// A record whose values the services would refuse fails with an Invalid error
// naming the first such value and its range.
Result<void, ConfigError> check_setting_values(const AppSettings& settings);

// Exact, case-sensitive match against the fourteen names.
std::optional<std::size_t> setting_index(std::string_view key);
bool is_api_key_setting(std::size_t index);
// The API-key field at one of the three API-key indexes.
std::optional<std::string>& api_key_field(AppSettings& settings, std::size_t index);
const std::optional<std::string>& api_key_field(const AppSettings& settings, std::size_t index);

// The setting as text ("true"/"false", decimal numbers); none for an absent API key.
std::optional<std::string> setting_text(const AppSettings& settings, std::size_t index);
// Takes a stored row for a field that is not an API key; a text that does not
// parse gives the field's load fallback.
void load_setting_text(AppSettings& settings, std::size_t index, const std::string& text);
// Converts a text given by a caller; a bad number or boolean is a Parse error and
// leaves the settings unchanged. An API key becomes none for the empty text.
Result<void, ConfigError> assign_setting_text(AppSettings& settings, std::size_t index, const std::string& text);

// An optional sign ("+", and "-" for signed types) then ASCII digits, nothing
// else, within the type's range.
template <class T>
std::optional<T> parse_setting_number(std::string_view text);

}  // namespace pelmora::data
