#pragma once
// Whole-file reads of files the user picked.
#include <filesystem>
#include <string>

#include "utils/result.hpp"

namespace pelmora {

// Every byte of the file. Error: the system's text (a folder is refused too).
Result<std::string> read_file_bytes(const std::filesystem::path& path);

// The wording of a whole-file read as text when the bytes are not UTF-8.
inline constexpr const char* kNotUtf8Text = "stream did not contain valid UTF-8";

}  // namespace pelmora
