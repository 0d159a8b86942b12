/*
 * Looks up embedded files in sorted constant tables and decompresses them on demand. get finds the
 * entry, takes its slice of the blob and decodes it into a fresh buffer, so repeated requests
 * decode again.
 */
#include "platform/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "utils/log/logger.hpp"

namespace pelmora::platform {

const AssetEntry* AssetTable::find(std::string_view key) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
  // lower_bound gives the first key not less than the one sought, which may be a different key, so
  // equality is checked. The search relies on the entries being sorted.
  return it != entries.end() && it->key == key ? &*it : nullptr;
}

std::span<const std::uint8_t> AssetTable::stored(const AssetEntry& entry) const {
  // A view into the blob, not a copy.
  return {blob + entry.offset, entry.stored_size};
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (!entry) return std::nullopt;
  auto decoded = brotli_decode(stored(*entry), entry->decoded_size);
  // Only a broken build gets here: the build wrote these streams itself.
  if (!decoded) log::error("embedded file {} cannot be decoded", key);
  return decoded;
}

std::vector<CspHash> AssetTable::csp_hashes(std::string_view page) const {
  std::vector<CspHash> out(script_hashes.begin(), script_hashes.end());
  auto it = std::lower_bound(page_hashes.begin(), page_hashes.end(), page,
                             [](const PageCspHashes& p, std::string_view k) { return p.page < k; });
  if (it != page_hashes.end() && it->page == page) out.insert(out.end(), it->hashes.begin(), it->hashes.end());
  return out;
}

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream, std::size_t decoded_size) {
  std::vector<std::uint8_t> out(decoded_size);
  // Holds the buffer's capacity going in and the number of bytes produced coming out. A stream
  // that decodes to fewer bytes than the table says is refused, as the rest of the buffer would be
  // zeros.
  std::size_t written = out.size();
  // A zero-length file still needs a valid buffer pointer.
  std::uint8_t empty = 0;
  if (BrotliDecoderDecompress(stream.size(), stream.data(), &written, out.empty() ? &empty : out.data()) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      written != decoded_size)
    return std::nullopt;
  return out;
}

}  // namespace pelmora::platform
