// The Olvarn server's reply decoder: strict types, no key twice, bounded parse.
#include "core/dataservices/olvarn_reply.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto reply = pelmora::core::dataservices::decode_olvarn_reply(pelmora::fuzz::as_text(data, size));
  if (!reply && reply.error().size() > 2048) std::abort();  // error texts quote a bounded preview
  return 0;
}
