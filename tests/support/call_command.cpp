#include "support/call_command.hpp"

#include "commands/register_all.hpp"
#include "ipc/app_handle.hpp"

namespace pelmora::testing {

ipc::Answer call_command(const ipc::Dispatcher& table, const std::string& command, ipc::Payload payload,
                         std::shared_ptr<ipc::AppHandle> app) {
  return table.call(command, std::move(payload), std::move(app));
}

ipc::Answer call_command(const std::string& command, const std::string& args_json) {
  return call_command(commands::command_table(), command, ipc::Payload{Json::parse(args_json), false, {}});
}

}  // namespace pelmora::testing
