#pragma once
// Runs one command of the process-wide table in this process and waits for its answer.
#include <memory>
#include <string>

#include "ipc/app_handle.hpp"
#include "ipc/dispatcher.hpp"

namespace pelmora::testing {

ipc::Answer call_command(const std::string& command, const std::string& args_json = "{}");
ipc::Answer call_command(const ipc::Dispatcher& table, const std::string& command, Json args,
                         std::shared_ptr<ipc::AppHandle> app = std::make_shared<ipc::HeadlessApp>());

}  // namespace pelmora::testing
