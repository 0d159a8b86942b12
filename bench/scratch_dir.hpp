#pragma once
// A private temporary folder for one benchmark program, made on first use.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace pelmora::bench {

inline const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern);
  }();
  return dir;
}

}  // namespace pelmora::bench
