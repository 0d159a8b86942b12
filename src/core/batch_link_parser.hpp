#pragma once
// Batch link parsing: pasted links resolved one after another with retries and
// pauses, reported link by link, and recorded as one link-parsing task.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mcp_client.hpp"
#include "utils/json.hpp"
#include "utils/result.hpp"

namespace pelmora::core {

struct BatchParseItem {
  std::string link;
  bool success = false;
  std::optional<OlvarnVideoData> video_info;
  std::optional<std::string> error;
  std::uint32_t retry_count = 0;
};

struct BatchParseResult {
  std::uint64_t total = 0;
  std::uint64_t success = 0;
  std::uint64_t failed = 0;
  std::vector<BatchParseItem> results;
};

Json to_json(const BatchParseItem& item);
Json to_json(const BatchParseResult& result);

// Resolves one link with the batch's client.
using LinkResolver = std::function<Result<OlvarnVideoData, McpError>(const McpClient& client, std::string_view link)>;
LinkResolver share_link_resolver();

inline constexpr const char* kNoValidLinks = "没有有效的链接";

// Error: "没有有效的链接" when no link is left after trimming; then nothing is recorded.
Result<BatchParseResult> parse_links_batch(const std::vector<std::string>& links,
                                           const LinkResolver& resolve = share_link_resolver());

}  // namespace pelmora::core
