/*
 * Keeps one process-wide set of claimed folder keys, so a second claim on a folder fails until the
 * first is gone. Taking a claim normalises the path and inserts its key; the destructor erases
 * that key. Ownership travels with the key, so a moved-from claim releases nothing.
 */
#include "models/model_folder_claim.hpp"

#include <mutex>
#include <set>
#include <system_error>
#include <utility>

namespace pelmora::models {
namespace {

struct ClaimedFolders {
  std::mutex mutex;
  std::set<std::string> keys;
};

ClaimedFolders& claimed() {
  static ClaimedFolders folders;
  return folders;
}

// The same folder spelled two ways is one key.
std::string folder_key(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  std::filesystem::path key = (ec ? folder : absolute).lexically_normal();
  // The relative-path test leaves a bare root such as "/" as it is.
  if (!key.has_filename() && key.has_relative_path()) key = key.parent_path();  // "a/b/" is "a/b"
  return key.string();
}

}  // namespace

std::optional<ModelFolderClaim> ModelFolderClaim::take(const std::filesystem::path& folder) {
  std::string key = folder_key(folder);
  auto& folders = claimed();
  std::lock_guard lock(folders.mutex);
  // insert reports false for a key already present; test and insertion share one lock, so two
  // callers cannot both win.
  if (!folders.keys.insert(key).second) return std::nullopt;
  return ModelFolderClaim(std::move(key));
}

ModelFolderClaim::ModelFolderClaim(ModelFolderClaim&& other) noexcept : key_(std::exchange(other.key_, {})) {}

ModelFolderClaim::~ModelFolderClaim() {
  if (key_.empty()) return;
  auto& folders = claimed();
  std::lock_guard lock(folders.mutex);
  folders.keys.erase(key_);
}

}  // namespace pelmora::models
