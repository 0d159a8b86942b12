// The embed step on a small fixture front end: every key decodes to its file,
// streams stay small, and the script hashes match an independent SHA-256.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "asset_bundle.hpp"
#include "support/asset_tables.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "table_source.hpp"
#include "utils/system/process.hpp"

namespace pelmora::testing {
namespace {

namespace fs = std::filesystem;

// SHA-256 and Base64 from Python's standard library, not from the generator's libsodium.
std::string independent_hash(const fs::path& file) {
  auto out = run_process(ProcessSpec{"python3",
                                     {"-c",
                                      "import base64, hashlib, sys; "
                                      "print(base64.b64encode(hashlib.sha256(open(sys.argv[1], 'rb').read()).digest())"
                                      ".decode(), end='')",
                                      file.string()},
                                     std::nullopt,
                                     {}});
  if (!out || out->exit_code != 0) throw std::runtime_error("python3 could not hash " + file.string());
  return "'sha256-" + out->out + "'";
}

TEST(EmbedStep, EveryFileOfTheFolderDecodesToItselfUnderItsExactKey) {
  TestAssetTable fixture(embed_fixture_folder());
  const auto& table = fixture.table();

  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(embed_fixture_folder()))
    if (entry.is_regular_file())
      files.push_back("/" + entry.path().lexically_relative(embed_fixture_folder()).generic_string());
  ASSERT_EQ(table.entries.size(), files.size());
  for (const auto& key : files) {
    auto decoded = table.get(key);
    ASSERT_TRUE(decoded) << key;
    const std::string original = read_file(embed_fixture_folder() / key.substr(1));
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), original) << key;
    const auto* entry = table.find(key);
    EXPECT_LE(entry->stored_size, entry->decoded_size + 16) << key;
  }
  // Sorted byte by byte: capitals before small letters.
  for (std::size_t i = 1; i < table.entries.size(); ++i) EXPECT_LT(table.entries[i - 1].key, table.entries[i].key);
  EXPECT_EQ(table.entries.front().key, "/assets/Chunk-UPPER.js");

  // Keys are exact: no case folding, no missing or doubled slash.
  for (const char* absent :
       {"/assets/chunk-upper.js", "/INDEX.HTML", "index.html", "//index.html", "/guide", "/guide/"})
    EXPECT_FALSE(table.get(absent)) << absent;

  // Text compresses; the incompressible image stays about its own size.
  const auto* page = table.find("/index.html");
  EXPECT_LT(page->stored_size, page->decoded_size / 2);
  const auto* noise = table.find("/noise.png");
  EXPECT_GE(noise->stored_size, noise->decoded_size);
  EXPECT_EQ(table.stored(*noise).size(), noise->stored_size);
  auto png = table.get("/noise.png");
  EXPECT_EQ(std::string(png->begin(), png->begin() + 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST(EmbedStep, ScriptsAloneGetHashesOrderedByPathIgnoringCase) {
  TestAssetTable fixture(embed_fixture_folder());
  const auto& hashes = fixture.bundle().script_hashes;
  ASSERT_EQ(hashes.size(), 2u);
  // Ignoring case "app" comes before "Chunk"; byte order would say the opposite.
  EXPECT_EQ(hashes[0].key, "/assets/app-Ab12Cd34.js");
  EXPECT_EQ(hashes[1].key, "/assets/Chunk-UPPER.js");
  for (const auto& script : hashes) {
    EXPECT_EQ(script.hash, independent_hash(embed_fixture_folder() / script.key.substr(1))) << script.key;
    EXPECT_EQ(script.hash.size(), 53u);
  }
  const auto listed = fixture.table().csp_hashes("/index.html");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].value, hashes[0].hash);
  EXPECT_EQ(listed[1].kind, platform::CspHashKind::Script);
}

TEST(EmbedStep, StreamsDeclareA22BitWindowAndEmptyFilesWork) {
  TestAssetTable fixture(std::map<std::string, std::string>{{"/empty.txt", ""}, {"/a.js", "export {};"}});
  auto empty = fixture.table().get("/empty.txt");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // RFC 7932 9.1: WBITS 22 is the first bit 1 and the next three 0b101 (LSB first: 0x0b).
  const auto stream = fixture.table().stored(*fixture.table().find("/a.js"));
  EXPECT_EQ(stream[0] & 0x0f, 0x0b);
}

TEST(EmbedStep, AMissingFolderIsAnEmptyTableAndAFileIsRefused) {
  TempHome home;
  auto missing = embed::bundle_folder(home.dir() / "no-dist");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->files.empty());
  write_file(home.dir() / "file", "x");
  EXPECT_FALSE(embed::bundle_folder(home.dir() / "file"));
}

TEST(EmbedStep, KeysBecomeExactCppLiterals) {
  EXPECT_EQ(embed::cpp_string_literal("/a.js"), R"("/a.js")");
  EXPECT_EQ(embed::cpp_string_literal("/q\"b\\?"), R"("/q\042b\134\077")");
  EXPECT_EQ(embed::cpp_string_literal("/中"), R"("/\344\270\255")");
  EXPECT_EQ(embed::cpp_string_literal("/a\n1"), R"("/a\0121")");
  EXPECT_EQ(embed::cpp_string_literal("/@hashes@"), R"("/\100hashes\100")");
}

// The generated source compiles, for an empty table and for odd names alike.
TEST(EmbedStep, TheGeneratedSourceCompiles) {
  TempHome home;
  for (bool empty : {true, false}) {
    std::vector<embed::SourceFile> files;
    if (!empty) files = {{"/odd \"name\"\\?.js", {'1'}}, {"/中文.html", {'<', 'p', '>'}}, {"/@entries@.js", {'2'}}};
    auto bundle = embed::bundle_files(std::move(files));
    ASSERT_TRUE(bundle);
    auto source = embed::table_source(*bundle, home.dir() / "table.bin", "test_blob");
    ASSERT_TRUE(source) << source.error();
    write_file(home.dir() / "table.cpp", *source);
    auto compiled = run_process(ProcessSpec{PELMORA_CXX_COMPILER,
                                            {"-std=c++20", "-fsyntax-only", "-Wall", "-Wextra", "-Werror", "-I",
                                             PELMORA_SOURCE_INCLUDE_DIR, (home.dir() / "table.cpp").string()},
                                            std::nullopt,
                                            {}});
    ASSERT_TRUE(compiled);
    EXPECT_EQ(compiled->exit_code, 0) << compiled->err << *source;
  }
}

}  // namespace
}  // namespace pelmora::testing
