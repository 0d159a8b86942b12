// The default window and tray icon: a rounded indigo square with a white "P".
#include <algorithm>
#include <array>
#include <cmath>

#include "manifest/build_app_manifest.hpp"

namespace pelmora::manifest {
namespace {

constexpr int kSize = 32;

bool inside_rounded_square(double x, double y) {
  constexpr double kRadius = 7.0;
  const double cx = std::clamp(x, kRadius, kSize - kRadius);
  const double cy = std::clamp(y, kRadius, kSize - kRadius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kRadius * kRadius;
}

bool on_letter(double x, double y) {
  const bool stem = x >= 10 && x < 14 && y >= 7 && y < 25;
  // The bowl: a ring right of the stem's upper half.
  const double dx = x - 16.5, dy = y - 12.5;
  const double r = std::sqrt(dx * dx + dy * dy);
  const bool bowl = x >= 12 && r >= 2.0 && r < 6.0;
  return stem || bowl;
}

std::array<std::uint8_t, kSize * kSize * 4> draw() {
  std::array<std::uint8_t, kSize * kSize * 4> rgba{};
  for (int row = 0; row < kSize; ++row) {
    for (int col = 0; col < kSize; ++col) {
      const double x = col + 0.5, y = row + 0.5;
      std::uint8_t* px = &rgba[static_cast<std::size_t>((row * kSize + col) * 4)];
      if (!inside_rounded_square(x, y)) continue;  // transparent corner
      if (on_letter(x, y)) {
        px[0] = px[1] = px[2] = 255;
      } else {
        // Indigo, a touch lighter towards the top.
        px[0] = static_cast<std::uint8_t>(79 + (kSize - row));
        px[1] = static_cast<std::uint8_t>(70 + (kSize - row));
        px[2] = 229;
      }
      px[3] = 255;
    }
  }
  return rgba;
}

}  // namespace

std::span<const std::uint8_t> default_icon_rgba() {
  static const auto pixels = draw();
  return pixels;
}

}  // namespace pelmora::manifest
