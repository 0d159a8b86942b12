#include "app/headless_invoke.hpp"

#include <cstdio>
#include <future>
#include <iostream>
#include <utility>

#include "app/data_layer.hpp"
#include "app/startup.hpp"
#include "commands/register_all.hpp"
#include "ipc/app_handle.hpp"
#include "ipc/events.hpp"
#include "utils/json/json_parse.hpp"
#include "utils/log/log_writer.hpp"
#include "utils/log/logger.hpp"
#include "utils/system/runtime.hpp"

namespace pelmora::app {
namespace {

struct CommandWords {
  std::string command;
  std::string args_json;
};

// Command and arguments in turn; a last command without arguments gets "{}".
std::vector<CommandWords> pair_up(const std::vector<std::string>& words) {
  std::vector<CommandWords> calls;
  for (std::size_t i = 0; i < words.size(); i += 2)
    calls.push_back({words[i], i + 1 < words.size() ? words[i + 1] : "{}"});
  return calls;
}

ipc::Answer run_one(const CommandWords& call, const std::shared_ptr<ipc::HeadlessApp>& app) {
  auto args = parse_json(call.args_json.empty() ? "{}" : call.args_json);
  if (!args) return err("invalid JSON arguments: " + args.error());
  return commands::command_table().call({.command = call.command, .args = std::move(args).value()}, app);
}

// A one-shot run ends right away; give the writer a moment so its lines reach the file.
void let_log_drain() {
  if (auto* writer = log::active_writer()) writer->wait_until_written(std::chrono::seconds(2));
  std::fflush(stderr);
}

}  // namespace

int run_headless_invoke(const std::vector<std::string>& words) {
  prepare_process();
  // No window to show meanwhile: the settings are ready before the first command runs.
  runtime::spawn_blocking([] { data_layer_init_job(); }).wait();
  ipc::set_event_sink(std::make_shared<ipc::StderrEventSink>());
  auto app = std::make_shared<ipc::HeadlessApp>();
  const std::vector<CommandWords> calls = pair_up(words);

  if (calls.size() == 1) {
    ipc::Answer answer = run_one(calls.front(), app);
    let_log_drain();
    if (!answer) {
      std::cerr << answer.error() << std::endl;
      return 1;
    }
    std::cout << dump_json(*answer) << std::endl;
    return app->exit_code().value_or(0);
  }

  for (const CommandWords& call : calls) {
    ipc::Answer answer = run_one(call, app);
    Json line = Json::object();
    if (answer) {
      line["ok"] = std::move(*answer);
    } else {
      line["error"] = answer.error();
    }
    std::cout << dump_json(line) << std::endl;
  }
  let_log_drain();
  return 0;
}

}  // namespace pelmora::app
