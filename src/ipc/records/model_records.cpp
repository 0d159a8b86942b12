/*
 * Encodes the status of speech and embedding models through one shared helper, and the steps of a
 * model download.
 */
#include "ipc/records/model_records.hpp"

#include "ipc/encode.hpp"

namespace pelmora::ipc {

namespace {

// `with_languages` is the only difference between the two public forms. Without it the `languages`
// key is missing altogether, and an unset `gpu_supported` is likewise left out rather than sent as
// null.
Json model_status(const models::ModelInfo& info, bool with_languages) {
  Json out = Json::object();
  out["name"] = info.name;
  out["description"] = info.description;
  out["size_mb"] = info.size_mb;
  if (with_languages) out["languages"] = to_json(info.languages);
  out["is_installed"] = info.is_installed;
  if (info.gpu_supported) out["gpu_supported"] = *info.gpu_supported;
  return out;
}

}  // namespace

Json to_json(const models::ModelInfo& info) { return model_status(info, true); }

Json embedding_model_status_to_json(const models::ModelInfo& info) { return model_status(info, false); }

Json to_json(const models::ModelDownloadStep& step) {
  Json out = Json::object();
  out["file_name"] = step.file_name;
  out["downloaded_bytes"] = step.downloaded_bytes;
  out["total_bytes"] = step.total_bytes;
  out["progress"] = float_to_json(step.progress);
  // The status travels as its name, not as a number.
  out["status"] = std::string(models::status_name(step.status));
  return out;
}

}  // namespace pelmora::ipc
