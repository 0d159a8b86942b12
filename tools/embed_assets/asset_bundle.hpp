#pragma once
// The front end's build output turned into what the executable embeds: every file
// as one Brotli stream under its key, and one content-security hash per script.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "utils/result.hpp"

namespace pelmora::embed {

struct BundledFile {
  std::string key;                   // "/assets/index-1a2b3c4d.js": one leading "/", forward slashes
  std::vector<std::uint8_t> stored;  // the Brotli stream
  std::size_t decoded_size = 0;
};

struct ScriptHash {
  std::string key;
  std::string hash;  // "'sha256-<Base64>'"
};

struct Bundle {
  std::vector<BundledFile> files;         // sorted by key, byte by byte
  std::vector<ScriptHash> script_hashes;  // scripts only, ordered by key ignoring letter case
};

struct SourceFile {
  std::string key;
  std::vector<std::uint8_t> bytes;
};

// Compresses and hashes the files and puts them in the table's orders.
Result<Bundle> bundle_files(std::vector<SourceFile> files);

// Every regular file under `root` (recursively); a missing folder gives an empty bundle.
Result<Bundle> bundle_folder(const std::filesystem::path& root);

// One Brotli stream: quality 11, a 22-bit window. Incompressible data stays in
// uncompressed meta-blocks, a few bytes longer than the input.
Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> bytes);

// "'sha256-" + standard Base64 of the SHA-256 digest + "'".
std::string csp_script_hash(std::span<const std::uint8_t> bytes);

// True for the files a page runs as scripts (.js, .mjs, in any letter case).
bool is_script(const std::string& key);

}  // namespace pelmora::embed
