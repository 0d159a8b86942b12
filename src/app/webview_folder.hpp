#pragma once
// The web view's profile folder: where the page's local storage lives.
#include <filesystem>

namespace pelmora::app {

inline constexpr const char* kWebViewFolderVariable = "WEBVIEW2_USER_DATA_FOLDER";

// The data root's "WebView2" folder; when the paths cannot be had even on a
// second try, "ZaliqoPelmora/WebView2" in the local application-data folder (or ".").
std::filesystem::path webview_user_data_folder();

// Creates the folder (a failure is ignored) and exports its full path in
// WEBVIEW2_USER_DATA_FOLDER. False when the variable cannot be set.
bool export_webview_user_data_folder();

}  // namespace pelmora::app
