/*
 * Finds a meta tag in HTML text with regular expressions rather than an HTML parser. Each pattern
 * is filled with the tag name and tried on the whole page, and the first match wins.
 */
#include "core/links/meta_tags.hpp"

#include <re2/re2.h>

namespace pelmora::core::links {

std::optional<std::string> extract_meta_content(std::string_view page, std::string_view tag_name) {
  // "{}" stands for the escaped tag name; tried in this order.
  static constexpr std::string_view kPatterns[] = {
      R"(<meta[^>]+property=["']{}["'][^>]+content=["']([^"']+)["'])",
      R"(<meta[^>]+content=["']([^"']+)["'][^>]+property=["']{}["'])",
      R"(<meta[^>]+name=["']{}["'][^>]+content=["']([^"']+)["'])",
  };
  // Escaped so that the name matches literally: "og:title" becomes "og\:title".
  const std::string escaped = RE2::QuoteMeta(tag_name);
  RE2::Options options;
  options.set_log_errors(false);
  for (std::string_view pattern : kPatterns) {
    std::string expression(pattern);
    expression.replace(expression.find("{}"), 2, escaped);
    RE2 re(expression, options);
    if (!re.ok()) continue;
    std::string content;
    // A tag with empty content does not match, since the patterns ask for at least one character.
    if (RE2::PartialMatch(page, re, &content)) return content;
  }
  return std::nullopt;
}

}  // namespace pelmora::core::links
