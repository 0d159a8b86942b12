/*
 * Maps the vendor and generation values to fixed text for people and for logs. The display form
 * falls back on the value name, so a new generation needs its text in one place unless the two
 * should differ.
 */
#include "core/speech/gpu/gpu_device.hpp"

#include "utils/text/debug_text.hpp"

namespace pelmora::core::speech::gpu {

std::string_view vendor_name(GpuVendor vendor) {
  switch (vendor) {
    case GpuVendor::Nvidia: return "Nvidia";
    case GpuVendor::Amd: return "Amd";
    case GpuVendor::Intel: return "Intel";
    case GpuVendor::Unknown: return "Unknown";
  }
  // Reached only by a value outside the cases above, such as a new enumerator not yet given a
  // case.
  return "Unknown";
}

std::string_view architecture_display_name(GpuArchitecture architecture) {
  if (architecture == GpuArchitecture::AdaLovelace) return "Ada Lovelace";
  return architecture_value_name(architecture);
}

std::string_view architecture_value_name(GpuArchitecture architecture) {
  switch (architecture) {
    case GpuArchitecture::Turing: return "Turing";
    case GpuArchitecture::Ampere: return "Ampere";
    case GpuArchitecture::AdaLovelace: return "AdaLovelace";
    case GpuArchitecture::Blackwell: return "Blackwell";
    case GpuArchitecture::Unknown: return "Unknown";
  }
  return "Unknown";
}

std::string architecture_debug_text(const std::optional<GpuArchitecture>& architecture) {
  // An absent generation reads "None", which keeps it distinct from a present Unknown,
  // "Some(Unknown)".
  if (!architecture) return debug_option(std::nullopt);
  return debug_option(std::string(architecture_value_name(*architecture)));
}

}  // namespace pelmora::core::speech::gpu
