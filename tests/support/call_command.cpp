#include "support/call_command.hpp"

#include <future>

#include "app/app_handle.hpp"
#include "commands/register_all.hpp"

namespace pelmora::testing {

ipc::Answer call_command(const ipc::Dispatcher& table, const std::string& command, ipc::Payload payload,
                         std::shared_ptr<app::AppHandle> app) {
  auto done = std::make_shared<std::promise<ipc::Answer>>();
  auto answer = done->get_future();
  ipc::Invocation invocation{command, std::move(payload),
                             [done](ipc::Answer a) { done->set_value(std::move(a)); },
                             std::move(app)};
  table.invoke_or_reject(std::move(invocation));
  return answer.get();
}

ipc::Answer call_command(const std::string& command, const std::string& args_json) {
  return call_command(commands::command_table(), command, ipc::Payload{Json::parse(args_json), false, {}});
}

}  // namespace pelmora::testing
