#pragma once
// Emptying the temporary folder without pulling files from under running work.
#include <filesystem>

#include "utils/result.hpp"

namespace pelmora::core::transcription {

// Under the register's lock, deletes everything in `folder` that no job has
// registered, and the folder itself when nothing is left. A missing folder is no
// error. Error: the system's text; what was deleted before stays deleted.
Result<void> cleanup_temp_folder(const std::filesystem::path& folder);

// Under the register's lock, deletes what content extraction left in its work
// folder and no extraction still holds; the folder itself stays. A folder that is
// missing, or not the user's own, holds nothing of ours and is left alone, and so
// is the folder while a download writes into it (registered as a whole): the
// download service's temporary file there bears no name of ours. Error: the
// system's text; what was deleted before stays deleted.
Result<void> clear_work_folder(const std::filesystem::path& folder);

}  // namespace pelmora::core::transcription
