#pragma once
// Writes the embedded table as a C++ source: the Brotli streams go into one blob
// file that the source includes with the assembler's .incbin, and the source holds
// the sorted entries and the script hashes as constants, so nothing runs at start.
#include <filesystem>
#include <string>
#include <vector>

#include "asset_bundle.hpp"

namespace pelmora::embed {

// The streams back to back, in the order of `bundle.files`.
std::vector<std::uint8_t> table_blob(const Bundle& bundle);

// The source that defines pelmora::manifest::embedded_asset_table() over the blob
// at `blob_path`; `symbol` names the blob in the object file.
Result<std::string> table_source(const Bundle& bundle, const std::filesystem::path& blob_path,
                                 const std::string& symbol);

// A C++ string literal holding `text` byte for byte.
std::string cpp_string_literal(const std::string& text);

}  // namespace pelmora::embed
