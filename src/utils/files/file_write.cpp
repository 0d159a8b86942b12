#include "utils/files/file_write.hpp"

#include <cerrno>
#include <cstring>

#include "utils/files/part_file.hpp"

namespace pelmora {

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  // An empty path names no file; without this the temporary would land in the working folder.
  if (path.empty()) return err(std::string(std::strerror(ENOENT)));
  PELMORA_TRY(PartFile file, PartFile::create(path));
  if (auto written = file.write(bytes); !written) return written;
  if (auto finished = file.finish(); !finished) return finished;
  return place_files({&file, 1});
}

}  // namespace pelmora
