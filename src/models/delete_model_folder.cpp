/*
 * Takes the folder's claim before looking at or removing anything and keeps it until the return,
 * so that no download can claim the folder in between.
 */
#include "models/delete_model_folder.hpp"

#include <system_error>

#include "models/model_folder_claim.hpp"
#include "utils/files/entry_exists.hpp"

namespace pelmora::models {

Result<void> delete_model_folder(const std::filesystem::path& folder) {
  auto claim = ModelFolderClaim::take(folder);
  if (!claim) return err(kModelDownloading);
  if (!entry_exists(folder)) return {};
  std::error_code ec;
  // On an error, part of the folder may already be gone.
  std::filesystem::remove_all(folder, ec);
  if (ec) return err(ec.message());
  return {};
}

}  // namespace pelmora::models
