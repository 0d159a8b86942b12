#include "utils/files/file_write.hpp"

#include <cerrno>
#include <cstring>

#include "utils/files/part_file.hpp"

namespace pelmora {

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  return replace_file_in_parts(path, [bytes](const PutBytes& put) { return put(bytes); });
}

Result<void> replace_file_in_parts(const std::filesystem::path& path,
                                   const std::function<Result<void>(const PutBytes& put)>& write) {
  // An empty path names no file; without this the temporary would land in the working folder.
  if (path.empty()) return err(std::string(std::strerror(ENOENT)));
  PELMORA_TRY(PartFile file, PartFile::create(path));
  if (auto written = write([&file](std::string_view part) { return file.write(part); }); !written) return written;
  if (auto finished = file.finish(); !finished) return finished;
  return place_files({&file, 1});
}

}  // namespace pelmora
