#pragma once
// The front end's built files, compiled into the executable (see cmake/embed_assets.cmake).
#include <cstdint>
#include <span>
#include <string_view>

namespace pelmora::manifest {

struct EmbeddedFile {
  std::string_view path;  // "/index.html"
  std::span<const std::uint8_t> bytes;
};

std::span<const EmbeddedFile> embedded_files();

}  // namespace pelmora::manifest
