#pragma once
// A ZIP archive built in memory (deflated entries), so that the file it goes to is
// written in one piece or not at all.
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.hpp"

namespace pelmora::core::media {

struct ZipEntry {
  std::string name;
  std::string_view data;  // must stay valid during the call
};

// The archive's bytes, entries in the given order. Error: libzip's text.
Result<std::string> zip_in_memory(const std::vector<ZipEntry>& entries);

}  // namespace pelmora::core::media
