#pragma once
// The per-user folders that stand in for the Windows known folders.
#include <filesystem>
#include <optional>

namespace pelmora {

// Roaming application data: $XDG_DATA_HOME, else ~/.local/share.
std::optional<std::filesystem::path> roaming_app_data_dir();
// Local application data: $XDG_STATE_HOME, else ~/.local/state.
std::optional<std::filesystem::path> local_app_data_dir();
// Per-user configuration: $XDG_CONFIG_HOME, else ~/.config.
std::optional<std::filesystem::path> config_dir();
// The user's runtime folder ($XDG_RUNTIME_DIR) when it is set to an absolute path.
std::optional<std::filesystem::path> runtime_dir();
// The running executable's full path.
std::optional<std::filesystem::path> executable_path();

}  // namespace pelmora
