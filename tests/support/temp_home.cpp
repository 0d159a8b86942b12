/*
 * Builds a fresh directory tree for a test, points the process's environment at it and removes the
 * tree at the end; the file helpers read and write whole files byte for byte. The variables belong
 * to the whole process, so code that looks them up must run while its TempHome lives, and of two
 * alive at once the later one's settings hold.
 */
#include "support/temp_home.hpp"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/tree_paths.hpp"

namespace pelmora::testing {

TempHome::TempHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so the buffer must be writable and holds the real path
  // only after the call.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  std::filesystem::create_directories(data_home());
  std::filesystem::create_directories(state_home());
  std::filesystem::create_directories(config_home());
  std::filesystem::create_directories(runtime_dir());
  std::filesystem::permissions(runtime_dir(), std::filesystem::perms::owner_all);
  ::setenv("HOME", dir_.c_str(), 1);
  ::setenv("XDG_DATA_HOME", data_home().c_str(), 1);
  ::setenv("XDG_STATE_HOME", state_home().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config_home().c_str(), 1);
  // The app's one-copy lock lives here: each test home is a user of its own.
  ::setenv("XDG_RUNTIME_DIR", runtime_dir().c_str(), 1);
}

TempHome::~TempHome() {
  std::error_code ec;
  // Read-only folders made by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The iterator enters a folder only on the next increment, so a folder opened up here can
    // still be walked.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(dir_, ec);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A file that cannot be opened gives an empty string, just as an empty file does.
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string read_fixture(const std::string& relative) {
  return read_file(std::filesystem::path(PELMORA_FIXTURES_DIR) / relative);
}

}  // namespace pelmora::testing
