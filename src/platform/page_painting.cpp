#include "platform/page_painting.hpp"

#include <cstdlib>
#include <cstring>

#include "utils/log/logger.hpp"

namespace pelmora::platform {

bool is_software_renderer(std::string_view renderer) {
  // "llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", classic swrast's name, and the driver
  // names "swrast" and "kms_swrast". A hardware renderer may name LLVM too ("AMD Radeon ...
  // LLVM 15.0.6"), so only the software drivers' own names count.
  for (std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (renderer.find(software) != std::string_view::npos) return true;
  return false;
}

PaintingChoice choose_painting(const GlRenderer& gl) {
  if (!gl.has_dri_device()) return {Painting::Cpu, "no DRI device"};
  std::optional<std::string> renderer = gl.name();
  if (!renderer) return {Painting::Cpu, "no EGL display"};
  if (is_software_renderer(*renderer)) return {Painting::Cpu, "software GL renderer " + *renderer};
  return {Painting::Gpu, "GL renderer " + *renderer};
}

Painting set_up_page_painting(const GlRenderer& gl) {
  if (const char* set = std::getenv(kCpuPaintingVariable)) {
    const Painting painting = std::strcmp(set, "0") != 0 ? Painting::Cpu : Painting::Gpu;
    log::info("page painting: {} ({}={} as set)", painting == Painting::Cpu ? "processor" : "graphics card",
              kCpuPaintingVariable, set);
    return painting;
  }
  PaintingChoice choice = choose_painting(gl);
  if (choice.painting == Painting::Cpu) ::setenv(kCpuPaintingVariable, "1", 1);
  log::info("page painting: {} ({})", choice.painting == Painting::Cpu ? "processor" : "graphics card", choice.why);
  return choice.painting;
}

}  // namespace pelmora::platform
