#pragma once
// Whole-file writes that never leave a half-written file behind.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "utils/result.hpp"

namespace pelmora {

// Writes `bytes` to a temporary file beside `path` and renames it over `path`.
// Error: the system's error text.
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

// Takes the next part of a file's bytes; error: the system's text.
using PutBytes = std::function<Result<void>(std::string_view part)>;
// The same for bytes made while they are written: `write` hands them to `put` in
// parts, as many as it needs. A failure of either leaves the target as it was.
Result<void> replace_file_in_parts(const std::filesystem::path& path,
                                   const std::function<Result<void>(const PutBytes& put)>& write);

}  // namespace pelmora
