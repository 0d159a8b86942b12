#pragma once
// Whole-file writes that never leave a half-written file behind.
#include <filesystem>
#include <string>
#include <string_view>

#include "utils/result.hpp"

namespace pelmora {

// Writes `bytes` to a temporary file beside `path` and renames it over `path`.
// Error: the system's error text.
Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace pelmora
