#pragma once
// The process's one settings manager: the fourteen settings in memory behind a
// reader-writer lock, with the config rows of the settings store as their
// persistent copy. Saves write all rows in one transaction, and memory takes a
// new record only once its rows are written.
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "data/app_settings.hpp"
#include "data/config_error.hpp"
#include "data/database.hpp"
#include "utils/result.hpp"

namespace pelmora::data {

inline constexpr const char* kConfigManagerMissing = "配置管理器未初始化";

class ConfigManager {
 public:
  explicit ConfigManager(std::shared_ptr<Database> db) : db_(std::move(db)) {}

  // Reads the fourteen rows over the current record; rows that do not parse
  // give their fallbacks. An API key that cannot be decrypted reads as absent
  // and its row is kept as it is until a new key is saved.
  Result<void, ConfigError> load_settings();

  // Writes the fourteen rows from memory, all or none.
  Result<void, ConfigError> save_all_settings();
  // Writes the record's fourteen rows, all or none, and only then makes it the
  // record in memory. A failed save changes nothing.
  Result<void, ConfigError> commit_settings(AppSettings record);
  // Copies the record in memory, changes the copy and commits it, all under the
  // writers' lock, so that a save made meanwhile by another writer is kept.
  Result<void, ConfigError> update_settings(const std::function<void(AppSettings&)>& change);

  AppSettings settings_snapshot() const;
  // Memory only; the caller saves when the rows should follow.
  void replace_settings(AppSettings record);

  // The setting's text; none for an unknown key and for an absent API key.
  std::optional<std::string> get_setting_value(std::string_view key) const;
  // Parses the text for one setting and writes its row; memory follows once the
  // row is written. Numbers keep their row text as given ("+5").
  Result<void, ConfigError> set_setting_value(std::string_view key, const std::string& value);

  Database& database() { return *db_; }

 private:
  // The rows of a record; API keys protected, kept unreadable rows passed on.
  Result<std::vector<ConfigRow>, ConfigError> rows_for(const AppSettings& record) const;
  Result<std::string, ConfigError> protected_row(std::string_view key) const;
  void forget_unreadable_rows(const AppSettings& saved);
  // commit_settings with the writers' lock already held.
  Result<void, ConfigError> commit_locked(AppSettings record);

  std::shared_ptr<Database> db_;
  mutable std::shared_mutex settings_mutex_;
  AppSettings settings_;
  // Serialises the writers of rows; also guards unreadable_key_rows_. Taken
  // before settings_mutex_, never after it.
  std::mutex write_mutex_;
  // Stored rows of the three API keys (in field order) that could not be decrypted.
  std::array<std::optional<std::string>, 3> unreadable_key_rows_;
};

// Defaults, then the stored rows.
Result<std::shared_ptr<ConfigManager>, ConfigError> new_config_manager(std::shared_ptr<Database> db);

// The process-wide manager: empty until the data-layer start-up publishes it.
std::shared_ptr<ConfigManager> config_manager();
// False when already filled (the first manager stays).
bool publish_config_manager(std::shared_ptr<ConfigManager> manager);
// The published manager, or "配置管理器未初始化".
Result<std::shared_ptr<ConfigManager>> require_config_manager();
// A copy of the settings, or "配置管理器未初始化".
Result<AppSettings> current_settings();

}  // namespace pelmora::data
