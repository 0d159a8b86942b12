#pragma once
// Whole numbers written in decimal by outside programs and files.
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelmora {

// Digits with at most one leading "+", no blanks, at most `max`; anything else
// (an empty text, another character, a larger value) reads as nothing.
std::optional<std::uint64_t> unsigned_from_text(std::string_view text, std::uint64_t max);

}  // namespace pelmora
