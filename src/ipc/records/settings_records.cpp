/*
 * Encodes the application's settings for the page and decodes them when they are sent back. Both
 * directions list the same fourteen keys in the same order, so a settings object the page received
 * has every key the decoder asks for.
 */
#include "ipc/records/settings_records.hpp"

#include "ipc/encode.hpp"

namespace pelmora::ipc {

// Each key is written on every call; an unset API key appears as null instead of being dropped.
Json to_json(const data::AppSettings& s) {
  Json out = Json::object();
  out["default_export_path"] = s.default_export_path;
  out["theme"] = s.theme;
  out["gpu_enabled"] = s.gpu_enabled;
  out["gpu_device_id"] = s.gpu_device_id;
  out["gpu_threads"] = s.gpu_threads;
  out["gpu_memory_limit"] = s.gpu_memory_limit;
  out["batch_size"] = s.batch_size;
  out["ai_provider"] = s.ai_provider;
  out["kesmia_api_key"] = to_json(s.kesmia_api_key);
  out["openai_api_key"] = to_json(s.openai_api_key);
  out["deepseek_api_key"] = to_json(s.deepseek_api_key);
  out["lm_studio_url"] = s.lm_studio_url;
  out["request_interval"] = s.request_interval;
  out["max_retries"] = s.max_retries;
  return out;
}

}  // namespace pelmora::ipc

namespace pelmora {

// A new setting needs a line here, one in the encoder and a higher `members` count, now 14.
// `gpu_device_id` is signed; `request_interval` is the one 64-bit number, and the other numeric
// settings are unsigned 32-bit.
Result<data::AppSettings> RecordCodec<data::AppSettings>::decode(RecordFields& f) {
  data::AppSettings s;
  PELMORA_TRY(s.default_export_path, f.get<std::string>("default_export_path"));
  PELMORA_TRY(s.theme, f.get<std::string>("theme"));
  PELMORA_TRY(s.gpu_enabled, f.get<bool>("gpu_enabled"));
  PELMORA_TRY(s.gpu_device_id, f.get<std::int32_t>("gpu_device_id"));
  PELMORA_TRY(s.gpu_threads, f.get<std::uint32_t>("gpu_threads"));
  PELMORA_TRY(s.gpu_memory_limit, f.get<std::uint32_t>("gpu_memory_limit"));
  PELMORA_TRY(s.batch_size, f.get<std::uint32_t>("batch_size"));
  PELMORA_TRY(s.ai_provider, f.get<std::string>("ai_provider"));
  // The three API keys are the only optional settings, matching the nulls the encoder writes for
  // them.
  PELMORA_TRY(s.kesmia_api_key, f.get<std::optional<std::string>>("kesmia_api_key"));
  PELMORA_TRY(s.openai_api_key, f.get<std::optional<std::string>>("openai_api_key"));
  PELMORA_TRY(s.deepseek_api_key, f.get<std::optional<std::string>>("deepseek_api_key"));
  PELMORA_TRY(s.lm_studio_url, f.get<std::string>("lm_studio_url"));
  PELMORA_TRY(s.request_interval, f.get<std::uint64_t>("request_interval"));
  PELMORA_TRY(s.max_retries, f.get<std::uint32_t>("max_retries"));
  return s;
}

}  // namespace pelmora
