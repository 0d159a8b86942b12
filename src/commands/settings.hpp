#pragma once
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

// get_settings, save_settings, reset_settings, get_setting, set_setting,
// check_agreement_accepted, save_agreement_accepted, select_directory, exit_app.
void register_settings_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
