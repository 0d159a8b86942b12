#pragma once
// Calls one command through a dispatcher and waits for its answer.
#include <memory>
#include <string>

#include "app/app_handle.hpp"
#include "ipc/dispatcher.hpp"

namespace pelmora::testing {

ipc::Answer call_command(const ipc::Dispatcher& dispatcher, const std::string& name, const std::string& json = "{}",
                         std::shared_ptr<app::AppHandle> app = std::make_shared<app::HeadlessApp>());

}  // namespace pelmora::testing
