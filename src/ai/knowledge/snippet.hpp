#pragma once
// The part of a document's content that a search hit shows.
#include <string>
#include <string_view>

namespace pelmora::ai {

inline constexpr std::size_t kSnippetCharacters = 200;

// The content itself when it has at most 200 characters, else its first 200
// characters followed by "..."; never cut inside a character.
std::string snippet_of(std::string_view content);

}  // namespace pelmora::ai
