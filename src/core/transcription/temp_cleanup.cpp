/*
 * Empties a folder while sparing what running jobs have registered. Both entry points do their
 * whole work inside while_locked, so the set of held paths cannot change between a test and the
 * deletion that follows it. They share one recursive walk and differ in whether the folder itself
 * may go.
 */
#include "core/transcription/temp_cleanup.hpp"

#include <system_error>

#include "core/transcription/temp_files_in_use.hpp"
#include "utils/files/entry_exists.hpp"
#include "utils/files/private_files.hpp"

namespace pelmora::core::transcription {
namespace fs = std::filesystem;
namespace {

// Deletes what `kept` does not hold under `folder`; answers whether anything is left.
template <class Kept>
Result<bool> delete_unkept(const fs::path& folder, const Kept& kept) {
  std::error_code ec;
  bool left = false;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    if (!kept(entry)) {
      fs::remove_all(entry, ec);
      if (ec) return err(ec.message());
      continue;
    }
    left = true;
    // A kept folder may hold just one registered file, so its other entries are still cleared:
    // with "tmp/a/x.wav" held, "tmp/a" stays and "tmp/a/y.wav" goes. Links are not entered, which
    // keeps the deletion inside the folder.
    if (it->is_symlink(ec) || !it->is_directory(ec)) continue;
    if (auto inner = delete_unkept(entry, kept); !inner) return err(std::move(inner).error());
  }
  if (ec) return err(ec.message());
  return left;
}

}  // namespace

Result<void> cleanup_temp_folder(const fs::path& folder) {
  // The work must ask `kept`, not claim() or in_use(): those lock the same mutex, which is not
  // recursive.
  return temp_files_in_use().while_locked([&](const auto& kept) -> Result<void> {
    if (!any_entry_at(folder)) return {};
    std::error_code ec;
    auto status = fs::symlink_status(folder, ec);
    if (fs::is_symlink(status)) {  // the link goes, never what it points to
      fs::remove(folder, ec);
      return ec ? Result<void>(err(ec.message())) : Result<void>();
    }
    if (!fs::is_directory(status)) return err(std::make_error_code(std::errc::not_a_directory).message());
    PELMORA_TRY(bool left, delete_unkept(folder, kept));
    if (!left) fs::remove(folder, ec);
    if (ec) return err(ec.message());
    return {};
  });
}

Result<void> clear_work_folder(const fs::path& folder) {
  return temp_files_in_use().while_locked([&](const auto& held) -> Result<void> {
    // The exact test is needed because a registered folder does not make the entries inside it
    // count as held; the walk would delete them.
    if (held.exactly(folder) || !check_private_folder(folder)) return {};
    PELMORA_TRY(bool left, delete_unkept(folder, held));
    (void)left;
    return {};
  });
}

}  // namespace pelmora::core::transcription
