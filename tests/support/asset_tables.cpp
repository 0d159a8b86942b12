/*
 * Turns in-memory texts or a folder into an embed bundle and lays that bundle out as a platform
 * asset table. Both constructors throw the generator's error text on failure; otherwise they
 * finish through index(), which fills the blob, the entries and the script hashes before it builds
 * the table from them.
 */
#include "support/asset_tables.hpp"

#include <stdexcept>

#include "support/tree_paths.hpp"
#include "table_source.hpp"

namespace pelmora::testing {

TestAssetTable::TestAssetTable(const std::map<std::string, std::string>& files) {
  std::vector<embed::SourceFile> sources;
  for (const auto& [key, text] : files) sources.push_back({key, std::vector<std::uint8_t>(text.begin(), text.end())});
  auto bundle = embed::bundle_files(std::move(sources));
  if (!bundle) throw std::runtime_error(bundle.error());
  bundle_ = std::move(*bundle);
  index();
}

TestAssetTable::TestAssetTable(const std::filesystem::path& folder) {
  auto bundle = embed::bundle_folder(folder);
  if (!bundle) throw std::runtime_error(bundle.error());
  bundle_ = std::move(*bundle);
  index();
}

void TestAssetTable::index() {
  blob_ = embed::table_blob(bundle_);
  // Running position in the blob: stored sizes 10 and 20 give offsets 0 and 10. This needs
  // table_blob() to join the files in the order of bundle_.files.
  std::uint32_t offset = 0;
  for (const auto& file : bundle_.files) {
    const auto stored = static_cast<std::uint32_t>(file.stored.size());
    entries_.push_back({file.key, offset, stored, static_cast<std::uint32_t>(file.decoded_size)});
    offset += stored;
  }
  for (const auto& script : bundle_.script_hashes) hashes_.push_back({platform::CspHashKind::Script, script.hash});
  // Built last because it takes blob_'s raw data pointer, which a later resize of blob_ could
  // leave dangling.
  table_ = platform::AssetTable{blob_.data(), entries_, hashes_, {}};
}

std::filesystem::path embed_fixture_folder() { return std::filesystem::path(PELMORA_FIXTURES_DIR) / "embed"; }

}  // namespace pelmora::testing
