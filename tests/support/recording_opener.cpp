/*
 * Writes a small shell script named xdg-open into its own bin folder and reads back the log that
 * the script appends to. The process given path_variable() as its PATH finds this script before
 * any installed one.
 */
#include "support/recording_opener.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "support/eventually.hpp"
#include "support/temp_home.hpp"

namespace pelmora::testing {

RecordingOpener::RecordingOpener(const std::filesystem::path& folder)
    : bin_(folder / "bin"), log_(folder / "opened.log") {
  std::filesystem::create_directories(bin_);
  write_file(bin_ / "xdg-open",
             "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log_.string() + "'; done\n");
  std::filesystem::permissions(bin_ / "xdg-open", std::filesystem::perms::owner_all);
}

std::string RecordingOpener::path_variable() const {
  // Without a PATH, the usual system folders keep the shell's ordinary programs reachable.
  const char* path = std::getenv("PATH");
  return bin_.string() + ":" + (path ? path : "/usr/bin:/bin");
}

std::vector<std::string> RecordingOpener::opened() const {
  std::vector<std::string> lines;
  std::ifstream in(log_);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> RecordingOpener::wait_for(std::size_t count) const {
  // The outcome is dropped: on a timeout the caller gets fewer lines than it asked for.
  eventually([&] { return opened().size() >= count; }, kStateDeadline, std::chrono::milliseconds(20));
  return opened();
}

}  // namespace pelmora::testing
