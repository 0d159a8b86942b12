/*
 * Converts between floats and their stored bytes, building each byte by shifts so that the result
 * does not depend on the machine's byte order.
 */
#include "ai/knowledge/vector_encoding.hpp"

#include <algorithm>
#include <bit>

namespace pelmora::ai {
namespace {

float decode_float(std::span<const std::byte> blob, std::size_t index) {
  std::uint32_t bits = 0;
  // The lowest byte comes first: 1.0f has the bits 0x3F800000 and is stored as 00 00 80 3F.
  for (std::size_t k = 0; k < 4; ++k) bits |= std::to_integer<std::uint32_t>(blob[4 * index + k]) << (8 * k);
  return std::bit_cast<float>(bits);
}

}  // namespace

std::vector<std::byte> encode_vector(std::span<const float> vector) {
  std::vector<std::byte> blob(vector.size() * 4);
  for (std::size_t i = 0; i < vector.size(); ++i) {
    auto bits = std::bit_cast<std::uint32_t>(vector[i]);
    for (std::size_t k = 0; k < 4; ++k) blob[4 * i + k] = static_cast<std::byte>(bits >> (8 * k));
  }
  return blob;
}

std::size_t decoded_length(std::size_t blob_bytes, std::int64_t dimension) {
  // Must precede the cast below, which would turn -1 into a huge count.
  if (dimension <= 0) return 0;
  // A 10-byte blob with dimension 4 yields 2 floats; the odd 2 bytes are ignored.
  return std::min(blob_bytes / 4, static_cast<std::size_t>(dimension));
}

std::vector<float> decode_vector(std::span<const std::byte> blob, std::int64_t dimension) {
  std::vector<float> vector(decoded_length(blob.size(), dimension));
  for (std::size_t i = 0; i < vector.size(); ++i) vector[i] = decode_float(blob, i);
  return vector;
}

}  // namespace pelmora::ai
