#pragma once
// Downloading a model's files from the mirror into its folder, one after another,
// with a step for the page before each request, at each 102,400 bytes crossed
// and at the end of each file. The files go into place only when every required
// one arrived whole; any failure leaves the folder as it was.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.hpp"
#include "utils/system/cancel_flag.hpp"

namespace pelmora::models {

struct ModelFile {
  std::string url;
  std::string name;  // the file's name in the model folder
  bool required = true;  // an optional file that the mirror refuses is skipped
};

struct ModelDownloadPlan {
  std::filesystem::path folder;  // created first; every file goes into it
  std::vector<ModelFile> files;  // fetched in this order
  // The answer when the mirror refuses a required file (status outside 200 to 299).
  std::function<std::string(const ModelFile& file, long status)> refused_text;
};

enum class ModelDownloadStatus { Downloading, Completed, Failed };
std::string_view status_name(ModelDownloadStatus status);  // "downloading", "completed", "failed"

struct ModelDownloadStep {
  std::string file_name;
  std::uint64_t downloaded_bytes = 0;
  std::uint64_t total_bytes = 0;  // as announced; 0 when the reply announced none
  float progress = 0.0f;
  ModelDownloadStatus status = ModelDownloadStatus::Downloading;
};
using ModelDownloadProgress = std::function<void(const ModelDownloadStep&)>;

// Runs the plan with the mirror limits of ModelDownloadSettings. Errors: "模型正在下载中"
// while another download or a removal holds the folder; "创建目录失败: ",
// "请求失败: ", "创建文件失败: ", "下载错误: ", "写入失败: " with the cause; the
// plan's refused text.
Result<void> download_model_files(const ModelDownloadPlan& plan, const ModelDownloadProgress& progress,
                                  const CancelFlag& cancel);

}  // namespace pelmora::models
