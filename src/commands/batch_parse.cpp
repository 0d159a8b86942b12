#include "commands/batch_parse.hpp"

#include <fmt/format.h>

#include "core/dataservices/batch_link_parser.hpp"
#include "data/task_queue.hpp"
#include "ipc/events.hpp"
#include "ipc/records/link_records.hpp"
#include "ipc/task_events.hpp"

namespace pelmora::commands {

namespace dataservices = core::dataservices;

ipc::Answer parse_links_batch_command(const std::vector<std::string>& links,
                                      const dataservices::LinkResolver& resolve) {
  std::vector<std::string> work = dataservices::cleaned_links(links);
  if (work.empty()) return err(std::string(dataservices::kNoValidLinks));

  auto& queue = data::task_queue();
  const std::string task_id = queue.add_task(data::TaskType::LinkParsing{work});
  queue.take_task_into_current(task_id);
  const auto client = dataservices::McpClient::from_settings(dataservices::read_mcp_config());

  CancelFlag never_cancelled;  // cancelling a task stops no work
  auto report = [&task_id](const dataservices::BatchParseStep& step) {
    ipc::emit_event("mcp:parse-progress", ipc::to_json(step));
    ipc::emit_task_progress(task_id, static_cast<float>(step.current) / static_cast<float>(step.so_far.total),
                            "running");
  };
  auto result = dataservices::parse_links_batch(work, client, report, never_cancelled, resolve);

  queue.complete_current_task(task_id, fmt::format("解析完成: {} 成功, {} 失败", result.success, result.failed));
  ipc::emit_task_completed(task_id, fmt::format("{}/{} 成功", result.success, result.total));
  Json answer = ipc::to_json(result);
  ipc::emit_event("mcp:parse-complete", answer);
  return answer;
}

void register_batch_parse_commands(ipc::Dispatcher& d) {
  d.add("parse_zaliqo_links_batch", ipc::CommandKind::Network, [](const ipc::Call& call) -> ipc::Answer {
    PELMORA_TRY(std::vector<std::string> links, call.args.texts("links"));
    return parse_links_batch_command(links, dataservices::share_link_resolver());
  });
}

}  // namespace pelmora::commands
