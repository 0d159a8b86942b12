#pragma once
// File-name patterns of the choosers' filters.
#include <string>
#include <string_view>

namespace pelmora::platform {

// "mp4" -> "*.[mM][pP]4": GTK compares patterns with letter case, the page's
// extensions mean any case. Pattern characters in the extension match themselves;
// "*" alone matches every file.
std::string extension_pattern(std::string_view extension);

}  // namespace pelmora::platform
