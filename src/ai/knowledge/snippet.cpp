/*
 * Shortens content by code points: 200 characters come back whole, while 201 become the first 200
 * plus the dots.
 */
#include "ai/knowledge/snippet.hpp"

#include "utils/text/utf8.hpp"

namespace pelmora::ai {

std::string snippet_of(std::string_view content) {
  std::string_view head = code_point_prefix(content, kSnippetCharacters);
  if (head.size() == content.size()) return std::string(content);
  return std::string(head) + "...";
}

}  // namespace pelmora::ai
