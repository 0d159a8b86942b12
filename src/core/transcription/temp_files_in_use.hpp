#pragma once
// The process-wide register of temporary files that running work still needs. A
// job enters its file before it creates the temporary folder and leaves when it is
// done with the file; the cleanup of the folder holds the register's lock and
// deletes nothing registered.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace pelmora::core::transcription {

class TempFilesInUse;

// One holder's entry; leaving it (destruction) takes the path off the register.
class TempFileClaim {
 public:
  TempFileClaim(TempFileClaim&& other) noexcept;
  TempFileClaim& operator=(TempFileClaim&&) = delete;
  TempFileClaim(const TempFileClaim&) = delete;
  ~TempFileClaim();

 private:
  friend class TempFilesInUse;
  TempFileClaim(TempFilesInUse* owner, std::string key) : owner_(owner), key_(std::move(key)) {}
  TempFilesInUse* owner_;
  std::string key_;
};

class TempFilesInUse {
 public:
  // Enters the path at once; several holders may share it.
  TempFileClaim claim(const std::filesystem::path& path);
  // Waits until nobody holds the path, then enters it.
  TempFileClaim claim_when_free(const std::filesystem::path& path);
  bool in_use(const std::filesystem::path& path) const;

  // What `while_locked` hands its work: tests of the register under its lock.
  class Held {
   public:
    // The path is registered, or is a folder holding a registered path.
    bool operator()(const std::filesystem::path& path) const { return files_.holds_locked(path); }
    // The path itself is registered.
    bool exactly(const std::filesystem::path& path) const { return files_.keys_.count(key_of(path)) > 0; }

   private:
    friend class TempFilesInUse;
    explicit Held(const TempFilesInUse& files) : files_(files) {}
    const TempFilesInUse& files_;
  };

  // Runs `work(held)` under the register's lock: no claim starts or ends meanwhile.
  template <class F>
  auto while_locked(F&& work) {
    std::lock_guard lock(mutex_);
    return work(Held(*this));
  }

 private:
  friend class TempFileClaim;
  static std::string key_of(const std::filesystem::path& path);
  bool holds_locked(const std::filesystem::path& path) const;
  void release(const std::string& key);

  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::multiset<std::string> keys_;
};

// The register shared by everything that writes into the temporary folder.
TempFilesInUse& temp_files_in_use();

}  // namespace pelmora::core::transcription
