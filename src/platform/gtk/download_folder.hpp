#pragma once
// The user's download folder (made when the desktop names one that is missing),
// else the home folder: where the page's downloads land and where a save dialog
// given only a file name opens.
#include <filesystem>

namespace pelmora::platform {

std::filesystem::path download_folder();

}  // namespace pelmora::platform
