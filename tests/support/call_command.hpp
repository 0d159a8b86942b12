#pragma once
// Runs one command of the process-wide table in this process and waits for its answer.
#include <string>

#include "ipc/dispatcher.hpp"

namespace pelmora::testing {

ipc::Answer call_command(const std::string& command, const std::string& args_json = "{}");
ipc::Answer call_command(const ipc::Dispatcher& table, const std::string& command, ipc::Payload payload);

}  // namespace pelmora::testing
