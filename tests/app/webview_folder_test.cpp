#include "app/webview_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_home.hpp"
#include "utils/files/paths.hpp"

namespace pelmora::app {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

TEST(WebViewFolder, LivesInTheDataRootAndIsExportedWithItsFullPath) {
  TempHome home;
  ASSERT_TRUE(export_webview_user_data_folder());
  EXPECT_EQ(std::getenv(kWebViewFolderVariable), (home.root() / "WebView2").string());
  EXPECT_TRUE(fs::is_directory(home.root() / "WebView2"));
}

TEST(WebViewFolder, TriesThePathsOnceMoreThenFallsBackToTheLocalFolder) {
  TempHome home;
  // A data home that is a file: the paths cannot be built.
  fs::remove_all(home.data_home());
  testing::write_file(home.data_home(), "not a folder");
  ASSERT_FALSE(app_paths().ok());
  ASSERT_TRUE(export_webview_user_data_folder());
  const fs::path fallback = home.state_home() / "ZaliqoPelmora" / "WebView2";
  EXPECT_EQ(std::getenv(kWebViewFolderVariable), fallback.string());
  EXPECT_TRUE(fs::is_directory(fallback));

  // The second attempt succeeds once the data home is usable again.
  fs::remove(home.data_home());
  fs::create_directories(home.data_home());
  EXPECT_EQ(webview_user_data_folder(), home.root() / "WebView2");
}

}  // namespace
}  // namespace pelmora::app
