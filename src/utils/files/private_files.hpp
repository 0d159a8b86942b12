#pragma once
// Folders and files that only the current user may use: made with owner-only
// modes, and checked without following links before they are trusted. Errors
// read "<path>: <reason>".
#include <filesystem>
#include <string_view>

#include "utils/result.hpp"

namespace pelmora {

// Creates the folder (missing parents as usual) with mode 0700. An existing one
// must be a real folder of the current user; group and other bits are taken away.
Status<> ensure_private_folder(const std::filesystem::path& folder);

// Creates an empty file of mode 0600 unless one is there; an existing one must be a
// regular file of the current user, and loses its group and other bits. Answers
// the mode bits taken away (0: none).
Result<unsigned> ensure_private_file(const std::filesystem::path& file);

// Takes group and other bits off an existing regular file of the current user (a
// database's journal, say); no entry is no error. Answers the bits taken away.
Result<unsigned> tighten_private_file(const std::filesystem::path& file);

// Checks, by the entry itself (a link is refused), that the folder is a real folder
// owned by the current user that nobody else may write to.
Status<> check_private_folder(const std::filesystem::path& folder);

// Where the current user's own folder `<base>-<uid>` in the shared temporary folder
// lies, whether it exists or not. Error: the system's text.
Result<std::filesystem::path> private_temp_folder_path(std::string_view base);

// The current user's own folder `<base>-<uid>` in the shared temporary folder:
// made 0700 when missing, then checked with check_private_folder. Another user's
// folder or a link of that name is a clear error, and nothing is written.
Result<std::filesystem::path> private_temp_folder(std::string_view base);

}  // namespace pelmora
