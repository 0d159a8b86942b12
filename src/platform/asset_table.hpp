#pragma once
// The front end's files as the build embedded them: one Brotli stream per file in
// one read-only blob, the entries sorted by key (byte order) for an exact binary
// search, and one content-security hash per script. Constant data: nothing is
// set up at start and nothing decoded is kept.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pelmora::platform {

struct AssetEntry {
  std::string_view key;      // "/index.html"; letter case matters
  std::uint32_t offset = 0;  // of the stream in the blob
  std::uint32_t stored_size = 0;
  std::uint32_t decoded_size = 0;
};

enum class CspHashKind { Script, Style };

struct CspHash {
  CspHashKind kind = CspHashKind::Script;
  std::string_view value;  // "'sha256-<Base64>'"
};

// Hashes only one page needs, beside the script list.
struct PageCspHashes {
  std::string_view page;
  std::span<const CspHash> hashes;
};

struct AssetTable {
  const std::uint8_t* blob = nullptr;
  std::span<const AssetEntry> entries;         // sorted by key, byte order
  std::span<const CspHash> script_hashes;      // ordered by key ignoring letter case
  std::span<const PageCspHashes> page_hashes;  // sorted by page

  // Nothing to prepare: the table is constant data.
  void setup() const {}
  // The entry of exactly this key, or null.
  const AssetEntry* find(std::string_view key) const;
  // The file decoded into a new buffer; nothing when the key is absent.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  // The entry's still compressed stream.
  std::span<const std::uint8_t> stored(const AssetEntry& entry) const;
  // The script hashes, then the page's own.
  std::vector<CspHash> csp_hashes(std::string_view page) const;
};

// Decodes one Brotli stream whose decoded size is known; nothing when it is corrupt.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream, std::size_t decoded_size);

}  // namespace pelmora::platform
