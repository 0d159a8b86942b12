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

// When the folder is created before the opener starts.
enum class CreateFolder {
  UnlessAFolder,  // whenever no folder is there; a file in its place fails the creation
  UnlessAnEntry,  // only when nothing is there; a file or link in its place goes to the opener
};

// Creates the folder with its missing parents, then starts the desktop's opener
// on it without waiting.
Result<void, OpenFolderError> open_folder(const std::filesystem::path& folder,
                                          CreateFolder create = CreateFolder::UnlessAFolder);

}  // namespace pelmora
