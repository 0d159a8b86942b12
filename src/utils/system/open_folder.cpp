/*
 * Makes sure something stands at the path, then starts xdg-open on it; success means only that the
 * opener started.
 */
#include "utils/system/open_folder.hpp"

#include <system_error>

#include "utils/files/entry_exists.hpp"
#include "utils/system/process.hpp"

namespace pelmora {

Result<void, OpenFolderError> open_folder(const std::filesystem::path& folder, CreateFolder create) {
  // UnlessAFolder always tries to create: an existing folder passes, a file in its place is an
  // error.
  if (create == CreateFolder::UnlessAFolder || !any_entry_at(folder)) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return err(OpenFolderError{OpenFolderError::Kind::CreateFolder, ec.message()});
  }
  if (auto started = start_detached(ProcessSpec{"xdg-open", {folder.string()}, std::nullopt, {}}); !started)
    return err(OpenFolderError{OpenFolderError::Kind::StartOpener, started.error()});
  return {};
}

}  // namespace pelmora
