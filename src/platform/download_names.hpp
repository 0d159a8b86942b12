#pragma once
// Where a download from the page lands: the download folder, under the last
// component of the name the page offered, never over an existing file: the
// second "report.txt" becomes "report (1).txt", the third "report (2).txt".
#include <filesystem>
#include <string>
#include <string_view>

#include "utils/result.hpp"

namespace pelmora::platform {

// The last component of the offered name ("a/b/c.txt" -> "c.txt"); "download"
// when nothing usable is left ("", ".", "..").
std::string download_file_name(std::string_view suggested);

// The n-th candidate: n = 0 is the name itself, then " (n)" before the extension
// ("report.txt" -> "report (1).txt", ".profile" -> ".profile (1)").
std::string numbered_file_name(std::string_view name, int n);

// Creates the first free candidate in `folder` as an empty file, so that no other
// download takes the name, and answers its path. The error names the folder.
Result<std::filesystem::path> reserve_download_path(const std::filesystem::path& folder, std::string_view suggested);

}  // namespace pelmora::platform
