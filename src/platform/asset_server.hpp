#pragma once
// Answers the page's requests for its own files from the embedded table.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/asset_table.hpp"
#include "utils/result.hpp"

namespace pelmora::platform {

// The Content-Type of a file by its extension; text types name UTF-8.
std::string content_type_for(std::string_view path);

struct ServedAsset {
  std::string key;  // the file that answers, e.g. "/index.html" for "/tasks"
  std::vector<std::uint8_t> bytes;
  std::string content_type;  // follows `key`
};

// The answer to a decoded request path ("/tasks"): the path without its leading
// "/" ("index.html" when empty), then that path + ".html", + "/index.html", and
// at last "index.html", each fallback logged at DEBUG. The error is
// "asset not found: <path>" when even the entry page is missing.
Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

}  // namespace pelmora::platform
