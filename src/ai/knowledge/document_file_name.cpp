/*
 * Reads a document's extension and display name from its path as text, without touching the disk.
 * Both functions start from last_component and have a fallback for a path without a usable name.
 */
#include "ai/knowledge/document_file_name.hpp"

#include <optional>
#include <string_view>

#include "utils/text/text.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::ai {
namespace {

// The last component of the path, trailing slashes ignored; none for "/", "." and "..".
std::optional<std::string_view> last_component(const std::filesystem::path& path) {
  std::string_view text = path.native();
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  // Without a slash the whole text is the name; "/" has become empty by now.
  auto slash = text.rfind('/');
  std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

}  // namespace

std::string document_extension(const std::filesystem::path& path) {
  auto name = last_component(path);
  if (!name) return "";
  auto dot = name->rfind('.');
  // "a.tar.gz" gives "gz"; "a." passes this test and gives an empty extension.
  if (dot == std::string_view::npos || dot == 0) return "";
  std::string_view extension = name->substr(dot + 1);
  if (!is_valid_utf8(extension)) return "";
  return unicode_lower(extension);
}

std::string document_name(const std::filesystem::path& path) {
  auto name = last_component(path);
  if (!name || !is_valid_utf8(*name)) return "unknown";
  return std::string(*name);
}

}  // namespace pelmora::ai
