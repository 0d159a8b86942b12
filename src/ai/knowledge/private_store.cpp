/*
 * Keeps the store's files to their owner in two steps, one before the database opens and one after
 * it.
 */
#include "ai/knowledge/private_store.hpp"

#include <fmt/format.h>

#include <system_error>
#include <vector>

#include "utils/files/private_files.hpp"
#include "utils/log/logger.hpp"

namespace pelmora::ai {

Status<> prepare_private_store(const std::filesystem::path& file, bool own_folder) {
  if (file.has_parent_path()) {
    const std::filesystem::path folder = file.parent_path();
    std::error_code ec;
    if (own_folder || !std::filesystem::is_directory(folder, ec)) {
      if (auto made = ensure_private_folder(folder); !made) return made;
    }
  }
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as present and no file is
  // created through it. A failure to create the file is not reported here.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) (void)ensure_private_file(file);
  return {};
}

void tighten_store_files(const std::filesystem::path& file) {
  std::vector<std::string> loosened;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    const std::filesystem::path path = file.string() + suffix;
    auto taken = tighten_private_file(path);
    // A file that had mode 0644 is listed with 044, the bits it lost.
    if (taken && *taken != 0) loosened.push_back(fmt::format("{} (其他用户的权限 {:03o})", path.string(), *taken));
  }
  if (!loosened.empty())
    log::warn("知识库文件其他用户可以访问，已收紧为仅本用户可读写，其中的文档可能已被读取: {}",
              fmt::join(loosened, ", "));
}

}  // namespace pelmora::ai
