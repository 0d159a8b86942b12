#pragma once
// What a document file's name tells: its kind (by the extension alone) and the
// document's display name.
#include <filesystem>
#include <string>

namespace pelmora::ai {

// The file name's part after its last dot, Unicode lower-cased. Empty for a name
// without a dot, one whose only dot opens it (".txt"), "..", and an extension
// that is not UTF-8.
std::string document_extension(const std::filesystem::path& path);

// The path's last component, or "unknown" when it has none ("/", "..") or the
// component is not UTF-8.
std::string document_name(const std::filesystem::path& path);

}  // namespace pelmora::ai
