/*
 * Refuses a missing or non-regular input with an error that carries its path.
 */
#include "core/media/media_input.hpp"

#include <system_error>

#include "utils/files/entry_exists.hpp"

namespace pelmora::core::media {
namespace fs = std::filesystem;

Result<void, FfmpegError> check_media_input(const fs::path& input) {
  if (!entry_exists(input)) return err(FfmpegError::file_not_found(input.string()));
  std::error_code ec;
  // status() follows links, so a link to a regular file passes. If the status cannot be read, the
  // type is not regular and the input is refused.
  if (fs::status(input, ec).type() != fs::file_type::regular) return err(FfmpegError::not_regular_file(input.string()));
  return {};
}

}  // namespace pelmora::core::media
