/*
 * Finds per-user folders from the environment and the running program's path from /proc. The data,
 * state and configuration folders share one lookup with a fallback under the home folder. Nothing
 * here creates a folder or checks that it exists.
 */
#include "utils/files/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace pelmora {
namespace {

// An unset or empty HOME falls back to the password database entry of the real user id.
std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
    return std::filesystem::path(pw->pw_dir);
  return std::nullopt;
}

// XDG rule: the variable when it holds an absolute path, else the home-relative default.
std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* fallback) {
  if (const char* value = std::getenv(variable); value && *value) {
    std::filesystem::path p(value);
    // A relative value is ignored: with XDG_CONFIG_HOME=conf and HOME=/home/u the result is
    // /home/u/.config.
    if (p.is_absolute()) return p;
  }
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / fallback;
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
std::optional<std::filesystem::path> local_app_data_dir() { return xdg_dir("XDG_STATE_HOME", ".local/state"); }
std::optional<std::filesystem::path> config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> runtime_dir() {
  if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value && *value) {
    std::filesystem::path p(value);
    if (p.is_absolute()) return p;
  }
  // No fallback under the home folder here, so callers must handle an empty result.
  return std::nullopt;
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return p;
}

}  // namespace pelmora
