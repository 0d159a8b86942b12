/*
 * Turns an adapter's free-text name into a vendor or an NVIDIA generation. Both classifiers pass
 * an ordered keyword table and a fallback to one shared search, so the order of the groups in each
 * table is part of the result.
 */
#include "core/speech/gpu/gpu_classify.hpp"

#include <initializer_list>
#include <string>

#include "utils/text/text.hpp"

namespace pelmora::core::speech::gpu {
namespace {

template <class T>
struct KeywordGroup {
  std::initializer_list<std::string_view> keywords;
  T value;
};

// Only the name is upper-cased, so the keywords must be written in capitals. A hit may lie
// anywhere in the name, even inside a longer word.
template <class T>
T first_hit(std::string_view name, std::initializer_list<KeywordGroup<T>> groups, T otherwise) {
  const std::string upper = unicode_upper(name);
  for (const auto& group : groups)
    for (std::string_view keyword : group.keywords)
      if (upper.find(keyword) != std::string::npos) return group.value;
  return otherwise;
}

}  // namespace

GpuVendor classify_gpu_vendor(std::string_view name) {
  return first_hit<GpuVendor>(name,
                              {
                                  {{"NVIDIA", "GEFORCE", "RTX", "GTX", "QUADRO", "TESLA"}, GpuVendor::Nvidia},
                                  {{"AMD", "RADEON"}, GpuVendor::Amd},
                                  {{"INTEL", "UHD", "IRIS", "HD GRAPHICS"}, GpuVendor::Intel},
                              },
                              GpuVendor::Unknown);
}

// "NVIDIA GeForce RTX 3060" contains "RTX 30" and gives Ampere; "GTX 1080" hits no group and gives
// Unknown. The vendor is not consulted here.
GpuArchitecture classify_gpu_architecture(std::string_view name) {
  return first_hit<GpuArchitecture>(name,
                                    {
                                        {{"RTX 50", "RTX50"}, GpuArchitecture::Blackwell},
                                        {{"RTX 40", "RTX40"}, GpuArchitecture::AdaLovelace},
                                        {{"RTX 30", "RTX30"}, GpuArchitecture::Ampere},
                                        {{"RTX 20", "RTX20"}, GpuArchitecture::Turing},
                                        {{"GTX 16", "GTX16"}, GpuArchitecture::Turing},
                                    },
                                    GpuArchitecture::Unknown);
}

}  // namespace pelmora::core::speech::gpu
