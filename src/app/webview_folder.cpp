/*
 * Picks the profile folder, creates it and exports its path; the variable must be set before the
 * web view starts.
 */
#include "app/webview_folder.hpp"

#include <cstdlib>
#include <system_error>

#include "utils/files/known_folders.hpp"
#include "utils/files/paths.hpp"

namespace pelmora::app {

std::filesystem::path webview_user_data_folder() {
  // Holds the paths already, or builds them once more, without a message.
  if (auto paths = app_paths(); paths) return (*paths)->root / "WebView2";
  auto local = local_app_data_dir().value_or(std::filesystem::path("."));
  return local / kDataRootName / "WebView2";
}

bool export_webview_user_data_folder() {
  std::filesystem::path folder = webview_user_data_folder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // A successful call clears ec, so an earlier failure to create the folder is forgotten and only
  // a failure here selects the path as given.
  std::filesystem::path full = std::filesystem::absolute(folder, ec);
  if (ec) full = folder;
  // The 1 replaces a value inherited from the parent process.
  return ::setenv(kWebViewFolderVariable, full.c_str(), 1) == 0;
}

}  // namespace pelmora::app
