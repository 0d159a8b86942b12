#pragma once
// What the file system says of a file at one moment: which file it is, and its
// size and last change, so that a later look can tell whether it is the same.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace pelmora {

struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;

  // The same file, whatever was written to it since.
  bool same_file(const FileStamp& other) const { return device == other.device && inode == other.inode; }
  // The same file, unchanged as far as its size and time tell.
  bool operator==(const FileStamp&) const = default;
};

// The stamp of what `path` names (links followed); none when it cannot be read.
std::optional<FileStamp> stamp_of(const std::filesystem::path& path);

}  // namespace pelmora
