#pragma once
// A file written beside its target under a temporary name (".<name>.tmp-<pid>-<n>",
// which no reader looks for) and renamed over the target only once it is whole.
// Dropped before that, it is removed, so the target never holds a cut file.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "utils/result.hpp"

namespace pelmora {

class PartFile {
 public:
  // Creates the temporary file; error: the system's text, or kPathHoldsNulText.
  static Result<PartFile> create(const std::filesystem::path& target);

  PartFile(PartFile&& other) noexcept;
  PartFile& operator=(PartFile&& other) noexcept;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile();

  // Appends all of `bytes`; error: the system's text.
  Result<void> write(std::string_view bytes);
  // Flushes the contents to the disk and closes the file; error: the system's text.
  Result<void> finish();

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temp_path() const { return temp_; }
  std::uint64_t size() const { return size_; }

 private:
  PartFile(std::filesystem::path target, std::filesystem::path temp, int fd);
  void discard();
  friend Result<void> place_files(std::span<PartFile> files);

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  bool placed_ = false;
};

// Renames finished files over their targets, all or none: a target that is a
// folder stops it before the first rename, and a rename failing part-way puts
// the targets renamed before it back as they were. Error: the system's text.
Result<void> place_files(std::span<PartFile> files);

}  // namespace pelmora
