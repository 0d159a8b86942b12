/*
 * Turns the name a page offers for a download into an empty file reserved in the target folder.
 * The offered name is cut to one component, numbered variants are derived from it, and each is
 * tried in turn until a create succeeds.
 */
#include "platform/download_names.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pelmora::platform {
namespace {

constexpr int kMaxCandidates = 10'000;

}  // namespace

std::string download_file_name(std::string_view suggested) {
  const auto slash = suggested.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::string numbered_file_name(std::string_view name, int n) {
  if (n == 0) return std::string(name);
  const std::string suffix = " (" + std::to_string(n) + ")";
  // Only the last dot counts: "archive.tar.gz" with n = 1 becomes "archive.tar (1).gz".
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name) + suffix;  // no extension, or a dot file
  return std::string(name.substr(0, dot)) + suffix + std::string(name.substr(dot));
}

Result<std::filesystem::path> reserve_download_path(const std::filesystem::path& folder, std::string_view suggested) {
  const std::string name = download_file_name(suggested);
  for (int n = 0; n < kMaxCandidates; ++n) {
    const std::filesystem::path candidate = folder / numbered_file_name(name, n);
    // O_EXCL tests and creates in one step; a separate existence check would let two downloads
    // pick the same name.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    // Only a taken name leads to the next number; another failure, such as a missing folder, ends
    // the search.
    if (errno != EEXIST) return err("cannot create " + candidate.string() + ": " + std::strerror(errno));
  }
  return err("no free file name for " + name + " in " + folder.string());
}

}  // namespace pelmora::platform
