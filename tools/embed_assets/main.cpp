// embed_assets <front-end folder> <output .cpp> <output blob> <symbol>
// Turns the front end's build output into the executable's table of embedded files.
#include <cstdio>
#include <fstream>

#include "asset_bundle.hpp"
#include "table_source.hpp"

namespace {

// Writes to a sibling ".tmp" file and renames it over `path`. When the write reports failure, the
// function returns before the rename, so an earlier output stays as it was.
bool write_file(const std::filesystem::path& path, const void* data, std::size_t size) {
  const std::filesystem::path temp = path.string() + ".tmp";
  {
    // The inner scope closes the stream, which flushes it, before the rename moves the file.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size))) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <front-end folder> <output.cpp> <output blob> <symbol>\n", argv[0]);
    return 2;
  }
  using namespace pelmora::embed;
  auto bundle = bundle_folder(argv[1]);
  if (!bundle) {
    std::fprintf(stderr, "embed_assets: %s\n", bundle.error().c_str());
    return 1;
  }
  // Made absolute because the generated source names this path for .incbin, and the assembler may
  // run in another directory.
  const std::filesystem::path blob_path = std::filesystem::absolute(argv[3]);
  auto source = table_source(*bundle, blob_path, argv[4]);
  if (!source) {
    std::fprintf(stderr, "embed_assets: %s\n", source.error().c_str());
    return 1;
  }
  const auto blob = table_blob(*bundle);
  // The blob goes first; if it fails, the source that includes it is not written.
  if (!write_file(blob_path, blob.data(), blob.size()) || !write_file(argv[2], source->data(), source->size())) {
    std::fprintf(stderr, "embed_assets: cannot write the output files\n");
    return 1;
  }
  std::printf("embedded %zu files, %zu bytes stored\n", bundle->files.size(), blob.size());
  return 0;
}
