/*
 * Passes the folder to open_folder and turns a failure into the speech engine's Io error, keeping
 * its cause.
 */
#include "core/speech/open_in_explorer.hpp"

#include "utils/system/open_folder.hpp"

namespace pelmora::core::speech {

Result<void, AsrError> open_in_explorer(const std::filesystem::path& folder) {
  if (auto opened = open_folder(folder); !opened) return err(AsrError{AsrError::Kind::Io, opened.error().cause});
  return {};
}

}  // namespace pelmora::core::speech
