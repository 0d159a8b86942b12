/*
 * Asks GLib for the folder and judges it by a directory check, not by the creation's error, before
 * falling back to home.
 */
#include "platform/gtk/download_folder.hpp"

#include <glib.h>

#include <system_error>

namespace pelmora::platform {

std::filesystem::path download_folder() {
  if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
    std::error_code ec;
    std::filesystem::create_directories(configured, ec);
    if (std::filesystem::is_directory(configured, ec)) return configured;
  }
  return g_get_home_dir();
}

}  // namespace pelmora::platform
