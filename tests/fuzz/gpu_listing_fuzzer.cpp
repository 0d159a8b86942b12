// The adapter listing and nvidia-smi's table, as the programs print them.
#include "fuzz_input.hpp"
#include "utils/gpu/adapter_listing.hpp"
#include "utils/gpu/nvidia_versions.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmora;
  const std::string_view text = fuzz::as_text(data, size);
  (void)gpu::parse_adapter_listing(text);
  (void)gpu::cuda_version_from_table(text);
  return 0;
}
