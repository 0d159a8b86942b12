#include "ai/embedding/onnx_runtime.hpp"

#include <mutex>

namespace pelmora::ai {

Result<const OrtApi*> request_api(const OrtApiBase& base, std::uint32_t version) {
  const OrtApi* api = base.GetApi(version);
  if (!api)
    return err("ONNX Runtime " + std::string(base.GetVersionString()) + " does not provide API version " +
               std::to_string(version));
  return api;
}

Result<const OrtApi*> onnx_api() {
  // Never destroyed: sessions held by other statics (the open knowledge base) are
  // released through it while the process exits.
  static const auto* api = new Result<const OrtApi*>(request_api(*OrtGetApiBase(), ORT_API_VERSION));
  return *api;
}

Result<OrtEnv*> onnx_env() {
  static std::mutex mutex;
  static OrtEnv* env = nullptr;  // never released
  std::lock_guard lock(mutex);
  if (env) return env;
  PELMORA_TRY(const OrtApi* api, onnx_api());
  OrtEnv* made = nullptr;
  if (OrtStatus* status = api->CreateEnv(ORT_LOGGING_LEVEL_WARNING, "pelmora", &made))
    return err(take_message(*api, status));
  env = made;
  return env;
}

std::string take_message(const OrtApi& api, OrtStatus* status) {
  if (!status) return {};
  std::string message = api.GetErrorMessage(status);
  api.ReleaseStatus(status);
  return message;
}

}  // namespace pelmora::ai
