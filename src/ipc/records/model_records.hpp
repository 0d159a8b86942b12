#pragma once
// Model catalogue and download records as the page sees them: keys in declared order.
#include "models/model_download.hpp"
#include "models/model_info.hpp"
#include "utils/json/json.hpp"

namespace pelmora::ipc {

// The speech model's status: name, description, size_mb, languages, is_installed,
// and gpu_supported once the status command has filled it in.
Json to_json(const models::ModelInfo& info);
// The embedding model's status: the same without languages.
Json embedding_model_status_to_json(const models::ModelInfo& info);
// A download event's payload: file_name, downloaded_bytes, total_bytes, progress
// (the shortest text of the 32-bit value), status.
Json to_json(const models::ModelDownloadStep& step);

}  // namespace pelmora::ipc
