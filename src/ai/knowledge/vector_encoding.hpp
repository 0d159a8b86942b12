#pragma once
// A vector as the store keeps it: its 32-bit floats in order, 4 bytes
// little-endian each, nothing before, between or after them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pelmora::ai {

std::vector<std::byte> encode_vector(std::span<const float> vector);

// How many floats a stored row yields: `dimension`, or fewer when the blob holds
// fewer whole 4-byte groups; none for a negative `dimension`.
std::size_t decoded_length(std::size_t blob_bytes, std::int64_t dimension);

std::vector<float> decode_vector(std::span<const std::byte> blob, std::int64_t dimension);

}  // namespace pelmora::ai
