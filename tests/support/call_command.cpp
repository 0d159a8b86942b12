/*
 * Runs one command through a dispatcher and returns its answer; the text overload first parses its
 * arguments, throwing on malformed JSON, and uses the process-wide command table.
 */
#include "support/call_command.hpp"

#include "commands/register_all.hpp"
#include "ipc/app_handle.hpp"

namespace pelmora::testing {

ipc::Answer call_command(const ipc::Dispatcher& table, const std::string& command, Json args,
                         std::shared_ptr<ipc::AppHandle> app) {
  return table.call({.command = command, .args = std::move(args)}, std::move(app));
}

ipc::Answer call_command(const std::string& command, const std::string& args_json) {
  return call_command(commands::command_table(), command, Json::parse(args_json));
}

}  // namespace pelmora::testing
