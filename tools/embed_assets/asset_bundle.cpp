/*
 * Gathers the files under a folder, compresses each one with Brotli and hashes the scripts, all in
 * memory. bundle_folder reads the files and gives them their keys, then hands them over to
 * bundle_files, which fills the two lists and sorts them at the end, so the order of the directory
 * walk does not reach the result. The first failure ends the work with an error, so a caller gets
 * a whole bundle or none.
 */
#include "asset_bundle.hpp"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>

namespace pelmora::embed {
namespace {

constexpr int kQuality = 11;
constexpr int kWindowBits = 22;

Result<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return err("cannot read " + path.string());
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return err("cannot read " + path.string());
  return bytes;
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Orders "/a.js" before "/B.js", which plain byte order would reverse. For "/A.js" and "/a.js"
// neither folded comparison holds, so the bytes decide and "/A.js" comes first.
bool less_ignoring_case(const std::string& a, const std::string& b) {
  const auto folded_less = [](char x, char y) {
    // Compared as unsigned, bytes from 0x80 up sort after ASCII whether or not plain char is
    // signed.
    return static_cast<unsigned char>(lower_ascii(x)) < static_cast<unsigned char>(lower_ascii(y));
  };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded_less)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded_less)) return false;
  return a < b;  // equal but for case: byte order keeps the output stable
}

}  // namespace

Result<std::vector<std::uint8_t>> brotli_compress(std::span<const std::uint8_t> bytes) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) size = bytes.size() + 1024;  // only for inputs too large for the bound's arithmetic
  std::vector<std::uint8_t> out(std::max<std::size_t>(size, 16));
  // Goes in as the buffer's capacity and comes back as the stream's length, which the resize below
  // cuts to.
  std::size_t written = out.size();
  if (!BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_GENERIC, bytes.size(), bytes.data(), &written,
                             out.data()))
    return err(std::string("Brotli could not compress the file"));
  out.resize(written);
  return out;
}

std::string csp_script_hash(std::span<const std::uint8_t> bytes) {
  if (sodium_init() < 0) {
    // SHA-256 needs nothing that sodium_init prepares; go on without it.
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, bytes.data(), bytes.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

bool is_script(const std::string& key) {
  auto dot = key.rfind('.');
  // A "/" after the last dot means the dot belongs to a folder: "/v1.2/readme" has no extension.
  if (dot == std::string::npos || key.find('/', dot) != std::string::npos) return false;
  std::string ext = key.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), lower_ascii);
  return ext == "js" || ext == "mjs";
}

Result<Bundle> bundle_files(std::vector<SourceFile> files) {
  Bundle bundle;
  for (auto& source : files) {
    if (source.bytes.size() > std::numeric_limits<std::uint32_t>::max())
      return err(source.key + " is too large to embed");
    auto stored = brotli_compress(source.bytes);
    if (!stored) return err(source.key + ": " + stored.error());
    // The hash covers the source bytes, not the Brotli stream, because a browser checks the script
    // as decoded.
    if (is_script(source.key)) bundle.script_hashes.push_back({source.key, csp_script_hash(source.bytes)});
    // The key is moved only here, after the error texts and the hash entry have used it.
    bundle.files.push_back(BundledFile{std::move(source.key), std::move(*stored), source.bytes.size()});
  }
  std::sort(bundle.files.begin(), bundle.files.end(),
            [](const BundledFile& a, const BundledFile& b) { return a.key < b.key; });
  std::sort(bundle.script_hashes.begin(), bundle.script_hashes.end(),
            [](const ScriptHash& a, const ScriptHash& b) { return less_ignoring_case(a.key, b.key); });
  return bundle;
}

Result<Bundle> bundle_folder(const std::filesystem::path& root) {
  std::error_code ec;
  if (!std::filesystem::exists(root, ec)) return Bundle{};
  if (!std::filesystem::is_directory(root, ec)) return err(root.string() + " is not a folder");

  std::vector<SourceFile> files;
  // A failed increment sets `ec` and ends the loop, so the check after it tells a broken listing
  // from a finished one.
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    auto bytes = read_bytes(it->path());
    if (!bytes) return err(std::move(bytes).error());
    // For root "dist", the file "dist/assets/a.js" gets the key "/assets/a.js".
    files.push_back({"/" + it->path().lexically_relative(root).generic_string(), std::move(*bytes)});
  }
  if (ec) return err("cannot list " + root.string() + ": " + ec.message());
  return bundle_files(std::move(files));
}

}  // namespace pelmora::embed
