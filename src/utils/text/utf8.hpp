#pragma once
// UTF-8 checks for text that comes from outside (child output, process pipes),
// and counting in characters (code points) of text known to be valid.
#include <cstddef>
#include <string>
#include <string_view>

namespace pelmora {

bool is_valid_utf8(std::string_view bytes);
// Replaces each maximal invalid sequence with U+FFFD, as lossy decoders do.
std::string utf8_lossy(std::string_view bytes);

// Number of code points of valid UTF-8 text.
std::size_t code_point_count(std::string_view text);
// The first `count` code points of valid UTF-8 text (all of it when shorter);
// never ends inside a character.
std::string_view code_point_prefix(std::string_view text, std::size_t count);

}  // namespace pelmora
