/*
 * Finds the embedded file that answers a page request and names its content type. serve_asset
 * tries a fixed series of keys against the table and stops at the first that yields bytes. The
 * type is taken from the key that answered, not from the requested path, so a route served by an
 * HTML file is sent as HTML.
 */
#include "platform/asset_server.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

#include "utils/log/logger.hpp"

namespace pelmora::platform {
namespace {

std::string lower_extension(std::string_view path) {
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(path.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

std::string content_type_for(std::string_view path) {
  // The array size has to equal the number of rows; a larger one would add empty rows, which would
  // match a path without an extension and give it an empty type.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"wasm", "application/wasm"},
  }};
  const std::string ext = lower_extension(path);
  for (const auto& [e, type] : kTypes)
    if (e == ext) return std::string(type);
  return "application/octet-stream";
}

Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
  if (request_path.starts_with('/')) request_path.remove_prefix(1);
  std::string path(request_path);
  if (path.empty()) path = "index.html";
  const auto answer = [&](const std::string& key) -> std::optional<ServedAsset> {
    // A file that is present but cannot be decoded also comes back empty, so the search goes on to
    // the next fallback.
    auto bytes = table.get(key);
    if (!bytes) return std::nullopt;
    return ServedAsset{key, std::move(*bytes), content_type_for(key)};
  };
  // For "/tasks" the keys tried are "/tasks", "/tasks.html", "/tasks/index.html" and
  // "/index.html".
  if (auto found = answer("/" + path)) return std::move(*found);
  log::debug("Asset `{}` not found; fallback to {}.html", path, path);
  if (auto found = answer("/" + path + ".html")) return std::move(*found);
  log::debug("Asset `{}` not found; fallback to {}/index.html", path, path);
  if (auto found = answer("/" + path + "/index.html")) return std::move(*found);
  log::debug("Asset `{}` not found; fallback to index.html", path);
  // This also answers a missing script or image, which then arrives as the entry page rather than
  // as an error.
  if (auto found = answer("/index.html")) return std::move(*found);
  return err("asset not found: " + path);
}

}  // namespace pelmora::platform
