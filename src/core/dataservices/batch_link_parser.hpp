#pragma once
// Batch link parsing: pasted links resolved one after another with retries and
// pauses. The caller records the task and tells the page; this reports each
// link through a callback.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dataservices/mcp_client.hpp"
#include "utils/result.hpp"
#include "utils/system/cancel_flag.hpp"

namespace pelmora::core::dataservices {

struct BatchParseItem {
  std::string link;
  bool success = false;
  std::optional<links::OlvarnVideoData> video_info;
  std::optional<std::string> error;
  std::uint32_t retry_count = 0;
};

struct BatchParseResult {
  std::uint64_t total = 0;
  std::uint64_t success = 0;
  std::uint64_t failed = 0;
  std::vector<BatchParseItem> results;
};

// One link done: its 1-based position, the counts so far and the link.
struct BatchParseStep {
  std::uint64_t current = 0;
  const BatchParseResult& so_far;
  const std::string& link;
};
using BatchParseProgress = std::function<void(const BatchParseStep&)>;

// Resolves one link with the batch's client.
using LinkResolver =
    std::function<Result<links::OlvarnVideoData, McpError>(const McpClient& client, std::string_view link)>;
LinkResolver share_link_resolver();

inline constexpr const char* kNoValidLinks = "没有有效的链接";

// The links trimmed (Unicode white space), empty ones dropped, order kept.
std::vector<std::string> cleaned_links(const std::vector<std::string>& links);

// Resolves `links` in order with `client`'s retries and pauses. `progress` hears
// each link before the pause that follows it. A cancel closes the request under
// way and ends the pauses; the result then holds only the links that finished.
BatchParseResult parse_links_batch(const std::vector<std::string>& links, const McpClient& client,
                                   const BatchParseProgress& progress, const CancelFlag& cancel,
                                   const LinkResolver& resolve = share_link_resolver());

}  // namespace pelmora::core::dataservices
