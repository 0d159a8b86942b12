#pragma once
// Tables of embedded files made in the test from files or a folder, through the
// same generator the build uses, so the platform's look-up runs on real streams.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "asset_bundle.hpp"
#include "platform/asset_table.hpp"

namespace pelmora::testing {

class TestAssetTable {
 public:
  // key ("/index.html") -> content
  explicit TestAssetTable(const std::map<std::string, std::string>& files);
  explicit TestAssetTable(const std::filesystem::path& folder);
  TestAssetTable(const TestAssetTable&) = delete;
  TestAssetTable& operator=(const TestAssetTable&) = delete;

  const platform::AssetTable& table() const { return table_; }
  const embed::Bundle& bundle() const { return bundle_; }

 private:
  void index();
  embed::Bundle bundle_;
  std::vector<std::uint8_t> blob_;
  std::vector<platform::AssetEntry> entries_;
  std::vector<platform::CspHash> hashes_;
  platform::AssetTable table_;
};

// The folder of small front-end files the fixture executable embeds.
std::filesystem::path embed_fixture_folder();

}  // namespace pelmora::testing
