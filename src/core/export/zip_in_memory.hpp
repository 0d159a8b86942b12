#pragma once
// A ZIP archive built in memory (deflated entries), so that the file it goes to is
// written in one piece or not at all.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "utils/result.hpp"

namespace pelmora::core::exports {

// Entry data made a part at a time while the archive is written, so a long entry
// never stands whole in memory: `append(i, out)` appends part i, for i below `count`.
// Each part must come out the same every time it is asked for.
struct ZipParts {
  std::size_t count = 0;
  std::function<void(std::size_t, std::string&)> append;
};

struct ZipEntry {
  std::string name;
  std::variant<std::string_view, ZipParts> data;  // must stay valid during the call
};

// The archive's bytes, entries in the given order. Error: libzip's text.
Result<std::string> zip_in_memory(const std::vector<ZipEntry>& entries);

}  // namespace pelmora::core::exports
