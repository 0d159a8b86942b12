/*
 * Keeps a locked multiset of path keys, one entry for each live claim. A claim inserts its key and
 * its destructor releases it, which wakes those waiting in claim_when_free; the cleanup queries
 * the same set under the same lock.
 */
#include "core/transcription/temp_files_in_use.hpp"

namespace pelmora::core::transcription {
namespace fs = std::filesystem;

TempFileClaim::TempFileClaim(TempFileClaim&& other) noexcept : owner_(other.owner_), key_(std::move(other.key_)) {
  // The moved-from claim loses its owner, so the key is released once.
  other.owner_ = nullptr;
}

TempFileClaim::~TempFileClaim() {
  if (owner_) owner_->release(key_);
}

// Purely textual: "tmp/./a" and "tmp/a" share a key, but a relative and an absolute path to one
// file do not.
std::string TempFilesInUse::key_of(const fs::path& path) { return path.lexically_normal().string(); }

TempFileClaim TempFilesInUse::claim(const fs::path& path) {
  std::string key = key_of(path);
  std::lock_guard lock(mutex_);
  keys_.insert(key);
  return TempFileClaim(this, std::move(key));
}

TempFileClaim TempFilesInUse::claim_when_free(const fs::path& path) {
  std::string key = key_of(path);
  std::unique_lock lock(mutex_);
  released_.wait(lock, [&] { return keys_.count(key) == 0; });
  keys_.insert(key);
  return TempFileClaim(this, std::move(key));
}

bool TempFilesInUse::in_use(const fs::path& path) const {
  std::lock_guard lock(mutex_);
  return keys_.count(key_of(path)) > 0;
}

bool TempFilesInUse::holds_locked(const fs::path& path) const {
  const std::string key = key_of(path);
  if (keys_.count(key) > 0) return true;
  // Keys inside the folder `key` share the prefix "key/" and sort together from it.
  const std::string inside = key + "/";
  // The slash keeps siblings out: for "tmp", the search starts at "tmp/" and skips "tmp-old/x".
  auto it = keys_.lower_bound(inside);
  return it != keys_.end() && it->compare(0, inside.size(), inside) == 0;
}

void TempFilesInUse::release(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    // Erasing by iterator removes one entry; erasing by key would drop the other holders' entries
    // too.
    auto it = keys_.find(key);
    if (it != keys_.end()) keys_.erase(it);
  }
  // Waiters may want different keys, so all are woken to test their own.
  released_.notify_all();
}

TempFilesInUse& temp_files_in_use() {
  static TempFilesInUse files;
  return files;
}

}  // namespace pelmora::core::transcription
