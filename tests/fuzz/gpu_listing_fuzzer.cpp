// The adapter listing and nvidia-smi's table, as the programs print them.
#include "core/speech/gpu/adapter_listing.hpp"
#include "core/speech/gpu/nvidia_versions.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmora;
  namespace gpu = core::speech::gpu;
  const std::string_view text = fuzz::as_text(data, size);
  (void)gpu::parse_adapter_listing(text);
  (void)gpu::cuda_version_from_table(text);
  return 0;
}
