#pragma once
// When a chunk of a model download is worth an event, and the fraction it shows.
#include <cstddef>
#include <cstdint>

namespace pelmora::models {

inline constexpr std::uint64_t kProgressStepBytes = 102'400;

// True when the chunk that brought the count to `downloaded` reached the announced
// total or reached or crossed a multiple of 102,400 bytes.
bool chunk_is_reported(std::uint64_t downloaded, std::uint64_t total, std::size_t chunk_size);

// downloaded / total in single precision; 0 without an announced total.
float download_fraction(std::uint64_t downloaded, std::uint64_t total);

}  // namespace pelmora::models
