// Page requests: the call scheme's checks, the bounded JSON parse of the body and
// the decoding of every argument kind from what it gave.
#include "ai/ai_settings.hpp"
#include "fuzz_input.hpp"
#include "ipc/args.hpp"
#include "ipc/records/ai_records.hpp"
#include "ipc/records/settings_records.hpp"
#include "platform/app_origin.hpp"
#include "platform/ipc_protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmora;
  auto [path, body] = fuzz::first_line_and_rest(fuzz::as_text(data, size));
  const std::string uri = "pelmora-ipc://localhost/" + std::string(path);
  auto call = platform::read_ipc_request(platform::IpcHttpRequest{
      uri, "POST", std::string(platform::kAppOrigin), "pelmora://localhost/index.html", "main", std::string(body)});
  if (!call) return 0;
  ipc::ArgReader args(*call);
  (void)args.text("name");
  (void)args.optional_text("level");
  (void)args.texts("links");
  (void)args.u32("count");
  (void)args.i32("deviceId");
  (void)args.u64("limit");
  (void)args.optional<std::uint64_t>("maxRetries");
  (void)args.required<data::AppSettings>("settings");
  (void)args.required<ai::AiSettings>("ai");
  (void)args.required<std::vector<data::AppSettings>>("many");
  return 0;
}
