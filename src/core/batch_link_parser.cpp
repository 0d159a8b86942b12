/*
 * Resolves a list of links one by one and does its own bookkeeping: one queue task for the whole
 * list, plus events for the page. parse_links_batch trims the links, opens the task and runs
 * parse_one on each link, which retries through resolve_usable. A link that fails is recorded in
 * its item and does not stop the others, so the task is completed even when no link succeeded.
 */
#include "core/batch_link_parser.hpp"

#include <fmt/format.h>

#include <chrono>

#include "app/environment.hpp"
#include "data/task_queue.hpp"
#include "data/task_queue_events.hpp"
#include "ipc/encode.hpp"
#include "ipc/events.hpp"
#include "utils/text.hpp"

namespace pelmora::core {
namespace {

constexpr std::chrono::milliseconds kRetryPause{500};

// Order and duplicates are kept: " a ", "  " and "a" become "a" and "a". The trimmed view points
// into the link, so it is copied into the output.
std::vector<std::string> cleaned(const std::vector<std::string>& links) {
  std::vector<std::string> out;
  for (const auto& link : links) {
    std::string_view trimmed = trim_unicode(link);
    if (!trimmed.empty()) out.emplace_back(trimmed);
  }
  return out;
}

// The resolver's answer, except that a record without a video address cannot be
// extracted later and so counts as a failed attempt.
Result<OlvarnVideoData, McpError> resolve_usable(const LinkResolver& resolve, const McpClient& client,
                                                 const std::string& link) {
  auto record = resolve(client, link);
  if (record && record->video_url.empty()) return err(McpError::parse_failed("未获取到视频地址"));
  return record;
}

// max_retries is the total number of attempts, and retry_count is the zero-based index of the last
// one. With a maximum of 3, success at once gives 0 and three failures give 2. With a maximum of 0
// the resolver is not called, and the item stays failed with the starting error text.
BatchParseItem parse_one(const LinkResolver& resolve, const McpClient& client, const std::string& link) {
  const McpSettings& settings = client.settings();
  BatchParseItem item{link, false, std::nullopt, std::string("未知错误"), 0};
  for (std::uint32_t attempt = 0; attempt < settings.max_retries; ++attempt) {
    item.retry_count = attempt;
    auto record = resolve_usable(resolve, client, link);
    if (record) {
      item.success = true;
      item.video_info = std::move(record).value();
      // Clears the starting text or the error of an earlier attempt, so a successful item carries
      // no error.
      item.error.reset();
      return item;
    }
    item.error = record.error().text();
    // An invalid link ends the attempts at once, without a pause.
    if (record.error().kind == McpError::Kind::InvalidLink) break;
    // Rate limiting waits twice the request interval, so an interval of 1000 ms gives 2000 ms;
    // other errors wait the fixed pause.
    if (record.error().kind == McpError::Kind::RateLimited)
      app::sleep_for(std::chrono::milliseconds(2 * settings.request_interval_ms));
    else
      app::sleep_for(kRetryPause);
  }
  return item;
}

// Called after the counts are raised, so success plus failed equals current. The current_result
// key is present but null.
Json progress_json(std::uint64_t current, const BatchParseResult& so_far, const std::string& link) {
  Json progress = Json::object();
  progress["current"] = current;
  progress["total"] = so_far.total;
  progress["success"] = so_far.success;
  progress["failed"] = so_far.failed;
  progress["current_link"] = link;
  progress["current_result"] = nullptr;
  return progress;
}

}  // namespace

Json to_json(const BatchParseItem& item) {
  Json out = Json::object();
  out["link"] = item.link;
  out["success"] = item.success;
  out["video_info"] = item.video_info ? to_json(*item.video_info) : Json(nullptr);
  out["error"] = ipc::option_string_to_json(item.error);
  out["retry_count"] = item.retry_count;
  return out;
}

Json to_json(const BatchParseResult& result) {
  Json out = Json::object();
  out["total"] = result.total;
  out["success"] = result.success;
  out["failed"] = result.failed;
  out["results"] = ipc::records_to_json(result.results, [](const BatchParseItem& item) { return to_json(item); });
  return out;
}

LinkResolver share_link_resolver() {
  return [](const McpClient& client, std::string_view link) { return client.parse_video_link(link); };
}

Result<BatchParseResult> parse_links_batch(const std::vector<std::string>& links, const LinkResolver& resolve) {
  std::vector<std::string> work = cleaned(links);
  // Checked before the task is added, so an empty list leaves no trace in the queue.
  if (work.empty()) return err(kNoValidLinks);

  auto& queue = data::task_queue();
  const std::string task_id = queue.add_task(data::TaskType::LinkParsing{work});
  queue.take_task_into_current(task_id);
  // One client serves the whole batch, so each link runs with the settings read here.
  const McpClient client = McpClient::from_settings(read_mcp_config());

  BatchParseResult result;
  result.total = work.size();
  result.results.reserve(work.size());
  for (std::size_t i = 0; i < work.size(); ++i) {
    BatchParseItem item = parse_one(resolve, client, work[i]);
    // The conditional picks the counter itself, so exactly one of the two goes up per link.
    ++(item.success ? result.success : result.failed);
    result.results.push_back(std::move(item));

    ipc::emit_event("mcp:parse-progress", progress_json(i + 1, result, work[i]));
    // The fraction counts finished links, failed ones included: 2 of 5 gives 0.4.
    data::emit_task_progress(task_id, static_cast<float>(i + 1) / static_cast<float>(result.total), "running");
    if (i + 1 < work.size()) app::sleep_for(std::chrono::milliseconds(client.settings().request_interval_ms));
  }

  // With 3 successes and 1 failure the task text is "解析完成: 3 成功, 1 失败", and the event text is "3/4
  // 成功". The queue is updated before the events go out.
  queue.complete_current_task(task_id, fmt::format("解析完成: {} 成功, {} 失败", result.success, result.failed));
  data::emit_task_completed(task_id, fmt::format("{}/{} 成功", result.success, result.total));
  ipc::emit_event("mcp:parse-complete", to_json(result));
  return result;
}

}  // namespace pelmora::core
