// A chat provider's reply: the completion decoder and the analysis reader.
#include "ai/analysis_reply.hpp"
#include "ai/chat_wire.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmora;
  const std::string_view text = fuzz::as_text(data, size);
  auto reply = ai::read_chat_response(text);
  if (!reply && reply.error().text().size() > 2048) std::abort();  // error texts quote a bounded preview
  (void)ai::parse_analysis_response(text);
  return 0;
}
