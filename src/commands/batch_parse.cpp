/*
 * Runs a batch of pasted links as one queue task, from cleaning the list to the final answer. A
 * JobLane ties the batch to the task commands, while parse_links_batch does the work and sees only
 * the report callback and the cancel flag.
 */
#include "commands/batch_parse.hpp"

#include <fmt/format.h>

#include "commands/job_lane.hpp"
#include "core/dataservices/batch_link_parser.hpp"
#include "ipc/event_names.hpp"
#include "ipc/records/link_records.hpp"

namespace pelmora::commands {

namespace dataservices = core::dataservices;

ipc::Answer parse_links_batch_command(const std::vector<std::string>& links,
                                      const dataservices::LinkResolver& resolve) {
  std::vector<std::string> work = dataservices::cleaned_links(links);
  // Refused before the lane and the task exist, so a paste without a usable link leaves nothing in
  // the queue.
  if (work.empty()) return err(std::string(dataservices::kNoValidLinks));

  JobLane lane;
  const std::string task_id = lane.begin_task(data::TaskType::LinkParsing{work}, JobLane::Start::IntoCurrentSlot);
  const auto client = dataservices::McpClient::from_settings(dataservices::read_mcp_config());

  auto report = [&](const dataservices::BatchParseStep& step) {
    lane.emit(ipc::kParseProgressEvent, [&] { return ipc::to_json(step); });
    // With current 3 and total 4 this reports 0.75; the casts come before the division because
    // integer 3 / 4 would give 0.
    lane.progress(task_id, static_cast<float>(step.current) / static_cast<float>(step.so_far.total));
    lane.hold();  // a pause holds the batch before its next link
  };
  auto result = dataservices::parse_links_batch(work, client, report, lane.cancel_flag(), resolve);

  // With 3 of 4 links parsed the queue keeps "解析完成: 3 成功, 1 失败" and the page hears "3/4 成功". False
  // means that a cancel came first, and the partial result is dropped.
  if (!lane.complete_current(task_id, fmt::format("解析完成: {} 成功, {} 失败", result.success, result.failed),
                             fmt::format("{}/{} 成功", result.success, result.total)))
    return JobLane::cancelled_answer();
  Json answer = ipc::to_json(result);
  lane.emit(ipc::kParseCompleteEvent, [&] { return answer; });
  return answer;
}

void register_batch_parse_commands(ipc::Dispatcher& d) {
  d.add("parse_zaliqo_links_batch", ipc::CommandKind::Network, [](const ipc::Call& call) -> ipc::Answer {
    PELMORA_TRY(std::vector<std::string> links, call.args.texts("links"));
    return parse_links_batch_command(links, dataservices::share_link_resolver());
  });
}

}  // namespace pelmora::commands
