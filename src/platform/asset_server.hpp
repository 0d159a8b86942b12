#pragma once
// Answers the page's requests for its own files from the embedded table.
#include <string>
#include <string_view>

#include "platform/app_manifest.hpp"

namespace pelmora::platform {

inline constexpr std::string_view kEntryPage = "/index.html";

// The Content-Type of a file by its extension; text types name UTF-8.
std::string content_type_for(std::string_view path);

// The file for a decoded request path: the exact entry, else the entry page
// (the page routes by itself); null only when the table has no entry page either.
const Asset* resolve_asset(const AssetTable& table, std::string_view path);

}  // namespace pelmora::platform
