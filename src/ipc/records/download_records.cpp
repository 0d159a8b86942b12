/*
 * Decodes the requests of a download batch and encodes its progress steps and final results. The
 * batch result nests its items through the item overload, so a change to an item's keys shows up
 * in the batch answer too.
 */
#include "ipc/records/download_records.hpp"

#include "ipc/encode.hpp"

namespace pelmora::ipc {

using core::dataservices::BatchDownloadResult;
using core::dataservices::DownloadResultItem;

}  // namespace pelmora::ipc

namespace pelmora {

// The path is read as a PathText, from which only the text is moved into the task; the other three
// fields are plain strings.
Result<ipc::DownloadTask> RecordCodec<ipc::DownloadTask>::decode(RecordFields& f) {
  ipc::DownloadTask task;
  PELMORA_TRY(task.id, f.get<std::string>("id"));
  PELMORA_TRY(task.url, f.get<std::string>("url"));
  PELMORA_TRY(PathText output_path, f.get<PathText>("output_path"));
  task.output_path = std::move(output_path.text);
  PELMORA_TRY(task.filename, f.get<std::string>("filename"));
  return task;
}

}  // namespace pelmora

namespace pelmora::ipc {

// The `error` key is written on each step, as null when there is no error.
Json to_json(const VideoDownloadProgress& p) {
  Json out = Json::object();
  out["download_id"] = p.download_id;
  out["url"] = p.url;
  out["progress"] = float_to_json(p.progress);
  out["status"] = p.status;
  out["error"] = to_json(p.error);
  return out;
}

Json to_json(const DownloadResultItem& item) {
  Json out = Json::object();
  out["download_id"] = item.download_id;
  out["url"] = item.url;
  out["output_path"] = to_json(item.output_path);
  out["success"] = item.success;
  out["error"] = to_json(item.error);
  return out;
}

// The three counts are copied from the result, not recounted from the items.
Json to_json(const BatchDownloadResult& result) {
  Json out = Json::object();
  out["total"] = result.total;
  out["completed"] = result.completed;
  out["failed"] = result.failed;
  out["results"] = records_to_json(result.results, [](const DownloadResultItem& item) { return to_json(item); });
  return out;
}

}  // namespace pelmora::ipc
