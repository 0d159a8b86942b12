#pragma once
// Reads a text file's lines last first, a block at a time, so that looking at the
// newest few lines of a large file costs as much as for a small one.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include "utils/result.hpp"

namespace pelmora {

// Calls `on_line` for each line of the file, the last one first, until it returns
// false. Lines end at line feeds (a carriage return before one is dropped); a last
// line without a line feed counts, a final line feed opens no further line. A line
// longer than `max_line_bytes` is handed over cut to its first `max_line_bytes`
// bytes. Only a regular file is read: links are not followed and a FIFO never blocks.
// Error: why the file could not be read.
Status<> for_each_line_from_end(const std::filesystem::path& file, std::size_t max_line_bytes,
                                const std::function<bool(std::string_view line)>& on_line);

}  // namespace pelmora
