#pragma once
// Removing a downloaded model: its whole folder, unless a download holds it.
#include <filesystem>

#include "utils/result.hpp"

namespace pelmora::models {

// Removes `folder` with everything in it; a folder that is not there is no error.
// Error: "模型正在下载中" while a download holds the folder, else the system's text.
Result<void> delete_model_folder(const std::filesystem::path& folder);

}  // namespace pelmora::models
