#pragma once
// One download per model folder: a download holds its folder's claim from start
// to end, and a removal takes the same claim, so neither works on files the
// other is changing.
#include <filesystem>
#include <optional>
#include <string>

namespace pelmora::models {

inline constexpr const char* kModelDownloading = "模型正在下载中";

class ModelFolderClaim {
 public:
  // The claim on `folder`, or nothing while someone else holds it.
  static std::optional<ModelFolderClaim> take(const std::filesystem::path& folder);

  ModelFolderClaim(ModelFolderClaim&& other) noexcept;
  ModelFolderClaim& operator=(ModelFolderClaim&&) = delete;
  ModelFolderClaim(const ModelFolderClaim&) = delete;
  ModelFolderClaim& operator=(const ModelFolderClaim&) = delete;
  ~ModelFolderClaim();

 private:
  explicit ModelFolderClaim(std::string key) : key_(std::move(key)) {}
  std::string key_;  // empty once moved from
};

}  // namespace pelmora::models
