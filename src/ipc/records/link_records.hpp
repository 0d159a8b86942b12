#pragma once
// Link parsing and data-service records as the page sees them: keys in declared order.
#include <vector>

#include "core/dataservices/batch_link_parser.hpp"
#include "core/dataservices/mcp_settings.hpp"
#include "core/dataservices/olvarn_service.hpp"
#include "core/links/olvarn_video_data.hpp"
#include "utils/json/json.hpp"

namespace pelmora::ipc {

// All eight keys; an absent cover or duration is null.
Json to_json(const core::links::OlvarnVideoData& video);
Json to_json(const std::vector<core::links::OlvarnVideoData>& videos);
// Keys: zq_mcp_url, olvarn_mcp_url, request_interval_ms, max_retries, timeout_secs.
Json to_json(const core::dataservices::McpSettings& settings);
Json to_json(const core::dataservices::OlvarnSearchResult& result);
Json to_json(const core::dataservices::BatchParseItem& item);
Json to_json(const core::dataservices::BatchParseResult& result);
// The "mcp:parse-progress" payload; `current_result` is the item of the link just finished.
Json to_json(const core::dataservices::BatchParseStep& step);

}  // namespace pelmora::ipc
