/*
 * Picks the folder by checking the disk, not by the executable's path alone.
 */
#include "core/services/resource_folder.hpp"

#include <system_error>

namespace pelmora::core::services {
namespace fs = std::filesystem;

ResourceFolder resource_folder_of(const fs::path& exe_dir) {
  if (exe_dir.filename() == "bin") {
    fs::path installed = exe_dir.parent_path() / "lib" / "pelmora";
    std::error_code ec;
    // With the error code, a failed lookup doesn't throw but falls through to exe_dir.
    if (fs::is_directory(installed, ec)) return {installed, fs::path("/usr/bin/python3")};
  }
  return {exe_dir, std::nullopt};
}

}  // namespace pelmora::core::services
