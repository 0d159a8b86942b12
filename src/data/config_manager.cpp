/*
 * Keeps the settings in memory and in step with their rows in the config table. Writers hold
 * write_mutex_ while they build and store rows, and settings_mutex_ guards the record in memory,
 * so readers need only a shared lock. When both are held, write_mutex_ is taken first. Commits and
 * single changes write the database before memory, so a failed write leaves the old settings in
 * force. Stored keys that cannot be decrypted are kept aside and written back until a new value
 * replaces them.
 */
#include "data/config_manager.hpp"

#include "data/api_key_rows.hpp"
#include "platform/data_protection.hpp"
#include "utils/log/logger.hpp"
#include "utils/system/once_cell.hpp"

namespace pelmora::data {
namespace {

constexpr std::size_t kFirstApiKey = 8;

// The empty text means no key, in memory as on disk.
void drop_empty_keys(AppSettings& record) {
  // The three API keys are adjacent in kSettingKeys; this range and the offsets into
  // unreadable_key_rows_ rely on it.
  for (std::size_t i = kFirstApiKey; i < kFirstApiKey + 3; ++i) {
    auto& key = api_key_field(record, i);
    if (key && key->empty()) key.reset();
  }
}

SharedOnceCell<ConfigManager>& manager_slot() {
  static auto* cell = new SharedOnceCell<ConfigManager>;  // lives until the process ends
  return *cell;
}

}  // namespace

Result<void, ConfigError> ConfigManager::load_settings() {
  std::lock_guard writer(write_mutex_);
  std::unique_lock lock(settings_mutex_);
  auto protector = platform::user_data_protector();
  for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
    const std::string key(kSettingKeys[i]);
    auto row = read_config_value(*db_, key);
    if (!row) return err(ConfigError::database(std::move(row).error()));
    // A setting without a row keeps the value the record already has.
    if (!*row) continue;
    if (!is_api_key_setting(i)) {
      load_setting_text(settings_, i, **row);
      continue;
    }
    auto decoded = read_api_key_row(*protector, **row);
    api_key_field(settings_, i) = decoded.key;
    if (decoded.state == ApiKeyRow::State::Unreadable) {
      // Slots count from the first key, so index 9 uses slot 1. The raw row is kept because the
      // field itself is now none, and a full save would otherwise overwrite it with empty text.
      unreadable_key_rows_[i - kFirstApiKey] = **row;
      log::warn("{} 无法解密，视为未设置；保存新的密钥前保留原记录", key);
    }
  }
  return {};
}

Result<std::string, ConfigError> ConfigManager::protected_row(std::string_view key) const {
  auto protector = platform::user_data_protector();
  auto row = protect_api_key(*protector, key);
  if (!row) return err(ConfigError{ConfigError::Kind::Save, "API 密钥加密失败: " + row.error()});
  return std::move(*row);
}

// Builds one row per setting, in key order. A present key is protected anew, so a key loaded from
// clear text is stored protected at the next full save. An absent key gives its kept undecryptable
// row, or else empty text.
Result<std::vector<ConfigRow>, ConfigError> ConfigManager::rows_for(const AppSettings& record) const {
  std::vector<ConfigRow> rows;
  rows.reserve(kSettingKeys.size());
  for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
    std::string text;
    if (is_api_key_setting(i)) {
      const auto& key = api_key_field(record, i);
      if (key && !key->empty()) {
        // A protection failure returns from here, before the callers have written anything.
        PELMORA_TRY(text, protected_row(*key));
      } else if (const auto& kept = unreadable_key_rows_[i - kFirstApiKey]) {
        text = *kept;
      }
    } else {
      // The dereference holds because a setting that is not an API key always has a text.
      text = *setting_text(record, i);
    }
    rows.emplace_back(std::string(kSettingKeys[i]), std::move(text));
  }
  return rows;
}

void ConfigManager::forget_unreadable_rows(const AppSettings& saved) {
  // Must run only after a successful write. A key still absent from the saved record keeps its old
  // row for the next save.
  for (std::size_t i = kFirstApiKey; i < kFirstApiKey + 3; ++i)
    if (api_key_field(saved, i)) unreadable_key_rows_[i - kFirstApiKey].reset();
}

Result<void, ConfigError> ConfigManager::save_all_settings() {
  std::lock_guard writer(write_mutex_);
  // The copy lets encryption and the database write run without blocking readers.
  AppSettings record = settings_snapshot();
  PELMORA_TRY(auto rows, rows_for(record));
  if (auto written = write_config_values(*db_, rows); !written)
    return err(ConfigError::database(std::move(written).error()));
  forget_unreadable_rows(record);
  return {};
}

Result<void, ConfigError> ConfigManager::commit_settings(AppSettings record) {
  // Needs only the record, so it runs before the lock and a refused record never waits for other
  // writers.
  if (auto valid = check_setting_values(record); !valid) return valid;
  std::lock_guard writer(write_mutex_);
  return commit_locked(std::move(record));
}

Result<void, ConfigError> ConfigManager::update_settings(const std::function<void(AppSettings&)>& change) {
  // Held from the snapshot to the commit, so another commit cannot land in between and be
  // overwritten by this older copy.
  std::lock_guard writer(write_mutex_);
  AppSettings record = settings_snapshot();
  change(record);
  return commit_locked(std::move(record));
}

// The caller must already hold write_mutex_. Empty keys are dropped first, so that a kept
// undecryptable row is still written back when the record brings an empty key.
Result<void, ConfigError> ConfigManager::commit_locked(AppSettings record) {
  drop_empty_keys(record);
  PELMORA_TRY(auto rows, rows_for(record));
  if (auto written = write_config_values(*db_, rows); !written)
    return err(ConfigError::database(std::move(written).error()));
  forget_unreadable_rows(record);
  // Taken only once the rows are stored, so readers are held up just for the move.
  std::unique_lock lock(settings_mutex_);
  settings_ = std::move(record);
  return {};
}

AppSettings ConfigManager::settings_snapshot() const {
  std::shared_lock lock(settings_mutex_);
  return settings_;
}

// Changes memory only; the rows follow with a later save.
void ConfigManager::replace_settings(AppSettings record) {
  drop_empty_keys(record);
  std::unique_lock lock(settings_mutex_);
  settings_ = std::move(record);
}

std::optional<std::string> ConfigManager::get_setting_value(std::string_view key) const {
  auto index = setting_index(key);
  if (!index) return std::nullopt;
  std::shared_lock lock(settings_mutex_);
  return setting_text(settings_, *index);
}

Result<void, ConfigError> ConfigManager::set_setting_value(std::string_view key, const std::string& value) {
  auto index = setting_index(key);
  if (!index) return err(ConfigError{ConfigError::Kind::Save, "未知配置项: " + std::string(key)});
  std::lock_guard writer(write_mutex_);
  // The text is tried on a copy, so a refusal leaves memory and database as they were: "300" for
  // gpu_threads parses as a number but fails the range check.
  AppSettings changed = settings_snapshot();
  if (auto parsed = assign_setting_text(changed, *index, value); !parsed) return err(std::move(parsed).error());
  if (auto valid = check_setting_values(changed); !valid) return valid;
  const bool api_key = is_api_key_setting(*index);
  // For an API key, empty text is stored as it is and clears the key; other text is replaced by
  // its protected form below.
  std::string row = value;
  if (api_key && !value.empty()) {
    PELMORA_TRY(row, protected_row(value));
  }
  if (auto written = write_config_value(*db_, std::string(key), row); !written)
    return err(ConfigError::database(std::move(written).error()));
  // The user chose this key's value: a kept undecryptable row is replaced now.
  if (api_key) unreadable_key_rows_[*index - kFirstApiKey].reset();
  // Sets just this one field on the live record instead of copying the whole trial record over it.
  // The text has already parsed once, so the result can be ignored.
  std::unique_lock lock(settings_mutex_);
  (void)assign_setting_text(settings_, *index, value);
  return {};
}

Result<std::shared_ptr<ConfigManager>, ConfigError> new_config_manager(std::shared_ptr<Database> db) {
  auto manager = std::make_shared<ConfigManager>(std::move(db));
  // A manager whose rows could not be read is dropped, so callers never receive a half-loaded one.
  if (auto loaded = manager->load_settings(); !loaded) return err(std::move(loaded).error());
  return manager;
}

std::shared_ptr<ConfigManager> config_manager() { return manager_slot().get(); }

bool publish_config_manager(std::shared_ptr<ConfigManager> manager) {
  return manager_slot().publish(std::move(manager));
}

Result<std::shared_ptr<ConfigManager>> require_config_manager() {
  if (auto manager = config_manager()) return manager;
  return err(std::string(kConfigManagerMissing));
}

Result<AppSettings> current_settings() {
  // Returns the error for a missing manager at once; otherwise the caller gets its own copy, which
  // later changes do not reach.
  PELMORA_TRY(auto manager, require_config_manager());
  return manager->settings_snapshot();
}

}  // namespace pelmora::data
