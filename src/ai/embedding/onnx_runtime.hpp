#pragma once
// ONNX Runtime's C API: the function table of the version our headers know,
// the one process-wide environment, and owners for the handles it gives out.
#include <onnxruntime_c_api.h>

#include <cstdint>
#include <memory>
#include <string>

#include "utils/result.hpp"

namespace pelmora::ai {

// The API table for ORT_API_VERSION; an error naming the runtime's version and
// the API asked for when the loaded runtime does not offer it.
Result<const OrtApi*> onnx_api();
// The same question put to any runtime's entry point.
Result<const OrtApi*> request_api(const OrtApiBase& base, std::uint32_t version);

// One OrtEnv per process with the runtime's default settings, made on first
// use and never destroyed (sessions may outlive any owner we could give it).
Result<OrtEnv*> onnx_env();

// The status's message; releases the status. Null means success.
std::string take_message(const OrtApi& api, OrtStatus* status);

template <class T, void (*OrtApi::*Release)(T*)>
struct OrtReleaser {
  void operator()(T* handle) const {
    if (handle) (onnx_api().value()->*Release)(handle);
  }
};

using OrtSessionPtr = std::unique_ptr<OrtSession, OrtReleaser<OrtSession, &OrtApi::ReleaseSession>>;
using OrtSessionOptionsPtr =
    std::unique_ptr<OrtSessionOptions, OrtReleaser<OrtSessionOptions, &OrtApi::ReleaseSessionOptions>>;
using OrtValuePtr = std::unique_ptr<OrtValue, OrtReleaser<OrtValue, &OrtApi::ReleaseValue>>;
using OrtMemoryInfoPtr = std::unique_ptr<OrtMemoryInfo, OrtReleaser<OrtMemoryInfo, &OrtApi::ReleaseMemoryInfo>>;
using OrtTensorInfoPtr =
    std::unique_ptr<OrtTensorTypeAndShapeInfo,
                    OrtReleaser<OrtTensorTypeAndShapeInfo, &OrtApi::ReleaseTensorTypeAndShapeInfo>>;

}  // namespace pelmora::ai
