#include "app/headless_invoke.hpp"

#include <cstdio>
#include <future>
#include <iostream>

#include "app/app_handle.hpp"
#include "app/runtime.hpp"
#include "app/startup.hpp"
#include "commands/register_all.hpp"
#include "data/data_layer.hpp"
#include "ipc/events.hpp"
#include "utils/log_writer.hpp"
#include "utils/logger.hpp"

namespace pelmora::app {

int run_headless_invoke(const std::string& command, const std::string& args_json) {
  prepare_process();
  // A single command has no window to show meanwhile: the settings are ready before it runs.
  runtime::spawn_blocking([] { data::data_layer_init_job(); }).wait();
  ipc::set_event_sink(std::make_shared<ipc::StderrEventSink>());

  ipc::Payload payload;
  payload.object = Json::parse(args_json.empty() ? "{}" : args_json, nullptr, false);
  if (payload.object.is_discarded()) {
    std::cerr << "invalid JSON arguments" << std::endl;
    return 1;
  }

  auto app = std::make_shared<HeadlessApp>();
  std::promise<ipc::Answer> answered;
  auto answer_future = answered.get_future();
  auto once = std::make_shared<std::once_flag>();
  ipc::Invocation invocation{command, std::move(payload),
                             [&answered, once](ipc::Answer a) {
                               std::call_once(*once, [&] { answered.set_value(std::move(a)); });
                             },
                             app};
  commands::command_table().invoke_or_reject(std::move(invocation));
  ipc::Answer answer = answer_future.get();
  // A one-shot run ends right away; give the writer a moment so its lines reach the file.
  if (auto* writer = log::active_writer()) writer->wait_until_written(std::chrono::seconds(2));
  std::fflush(stderr);
  if (!answer) {
    std::cerr << answer.error() << std::endl;
    return 1;
  }
  std::cout << dump_json(*answer) << std::endl;
  return app->exit_code().value_or(0);
}

}  // namespace pelmora::app
