#pragma once
// UTF-8 checks for text that comes from outside (child output, process pipes).
#include <string>
#include <string_view>

namespace pelmora {

bool is_valid_utf8(std::string_view bytes);
// Replaces each maximal invalid sequence with U+FFFD, as lossy decoders do.
std::string utf8_lossy(std::string_view bytes);

}  // namespace pelmora
