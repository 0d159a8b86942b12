/*
 * Resolves links in order with retries and pauses, and ends early when the job is cancelled. The
 * cancel flag works in two places: attached to the client it reaches the requests, and its own
 * sleep cuts short the pauses between attempts and links. Failed links stay in the result as
 * items, so the batch itself has no error to return.
 */
#include "core/dataservices/batch_link_parser.hpp"

#include <chrono>

#include "core/dataservices/parse_video_link.hpp"
#include "utils/text/text.hpp"

namespace pelmora::core::dataservices {
namespace {

constexpr std::chrono::milliseconds kRetryPause{500};

// The resolver's answer, except that a record without a video address cannot be
// extracted later and so counts as a failed attempt.
Result<links::OlvarnVideoData, McpError> resolve_usable(const LinkResolver& resolve, const McpClient& client,
                                                        const std::string& link) {
  auto record = resolve(client, link);
  if (record && record->video_url.empty()) return err(McpError::parse_failed("未获取到视频地址"));
  return record;
}

// A cancel during a pause ends the attempts and returns the item as failed; parse_links_batch then
// sees the flag and drops it. retry_count is the index of the last attempt, so two failures
// followed by a success give 2.
BatchParseItem parse_one(const LinkResolver& resolve, const McpClient& client, const std::string& link,
                         const CancelFlag& cancel) {
  const McpSettings& settings = client.settings();
  BatchParseItem item{link, false, std::nullopt, std::string("未知错误"), 0};
  for (std::uint32_t attempt = 0; attempt < settings.max_retries; ++attempt) {
    item.retry_count = attempt;
    auto record = resolve_usable(resolve, client, link);
    if (record) {
      item.success = true;
      item.video_info = std::move(record).value();
      item.error.reset();
      return item;
    }
    item.error = record.error().text();
    if (record.error().kind == McpError::Kind::InvalidLink) break;
    // With a request interval of 1500 ms, a rate-limited attempt is followed by 3000 ms.
    const auto pause = record.error().kind == McpError::Kind::RateLimited
                           ? std::chrono::milliseconds(2 * settings.request_interval_ms)
                           : kRetryPause;
    if (!cancel.sleep_for(pause)) break;
  }
  return item;
}

}  // namespace

// Takes only the cancel flag from the client, so a cancel reaches the request only if the client
// passed in carries one.
LinkResolver share_link_resolver() {
  return [](const McpClient& client, std::string_view link) { return resolve_share_link(link, client.cancel_flag()); };
}

// parse_links_batch uses its links as given, so a caller with pasted text runs this first.
std::vector<std::string> cleaned_links(const std::vector<std::string>& links) {
  std::vector<std::string> out;
  for (const auto& link : links) {
    std::string_view trimmed = trim_unicode(link);
    if (!trimmed.empty()) out.emplace_back(trimmed);
  }
  return out;
}

BatchParseResult parse_links_batch(const std::vector<std::string>& links, const McpClient& client,
                                   const BatchParseProgress& progress, const CancelFlag& cancel,
                                   const LinkResolver& resolve) {
  BatchParseResult result;
  // The total is the number of links asked for. After a cancel during the third of five links it
  // stays 5, while the results and counts cover two.
  result.total = links.size();
  result.results.reserve(links.size());
  const McpClient watched = client.cancelled_by(cancel);
  for (std::size_t i = 0; i < links.size() && !cancel.cancelled(); ++i) {
    BatchParseItem item = parse_one(resolve, watched, links[i], cancel);
    if (cancel.cancelled()) break;  // the link under way did not finish
    ++(item.success ? result.success : result.failed);
    result.results.push_back(std::move(item));

    // The step refers to the live result and to the caller's link, so a callback that needs them
    // later must copy them.
    progress(BatchParseStep{i + 1, result, links[i]});
    if (i + 1 < links.size() && !cancel.sleep_for(std::chrono::milliseconds(client.settings().request_interval_ms)))
      break;
  }
  return result;
}

}  // namespace pelmora::core::dataservices
