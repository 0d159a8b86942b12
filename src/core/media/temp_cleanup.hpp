#pragma once
// Emptying the temporary folder without pulling files from under running work.
#include <filesystem>

#include "utils/result.hpp"

namespace pelmora::core::media {

// Under the register's lock, deletes everything in `folder` that no job has
// registered, and the folder itself when nothing is left. A missing folder is no
// error. Error: the system's text; what was deleted before stays deleted.
Result<void> cleanup_temp_folder(const std::filesystem::path& folder);

}  // namespace pelmora::core::media
