#pragma once
// Shows a folder in the desktop's file manager.
#include <filesystem>
#include <string>

#include "utils/result.hpp"

namespace pelmora {

struct OpenFolderError {
  enum class Kind { CreateFolder, StartOpener };
  Kind kind = Kind::StartOpener;
  std::string cause;  // the system's text
};

// Creates the folder with its missing parents, then starts the desktop's opener
// on it without waiting.
Result<void, OpenFolderError> open_folder(const std::filesystem::path& folder);

}  // namespace pelmora
