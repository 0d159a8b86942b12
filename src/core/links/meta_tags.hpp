#pragma once
// Reads one meta tag's content out of an HTML page.
#include <optional>
#include <string>
#include <string_view>

namespace pelmora::core::links {

// The content of the first meta tag whose property (or name) is `tag_name`,
// exactly as in the page; none when no tag matches.
std::optional<std::string> extract_meta_content(std::string_view page, std::string_view tag_name);

}  // namespace pelmora::core::links
