#pragma once
// Where the launcher looks for the two local services and their interpreter.
#include <filesystem>
#include <optional>

namespace pelmora::core::services {

struct ResourceFolder {
  std::filesystem::path dir;
  // An installed app brings no Python of its own: the system's interpreter runs
  // the services when the folder holds none.
  std::optional<std::filesystem::path> system_python;
};

// The executable's folder (a build folder), or <prefix>/lib/pelmora when the
// executable is <prefix>/bin/pelmora and that folder exists (an installed app).
ResourceFolder resource_folder_of(const std::filesystem::path& exe_dir);

}  // namespace pelmora::core::services
