#pragma once
// A model download run for the page: each step of the download procedure becomes
// one event of the given name.
#include <string_view>

#include "ipc/dispatcher.hpp"
#include "models/model_download.hpp"

namespace pelmora::commands {

// Runs `plan` on the calling thread, sending each step as `event`; answers null or
// the procedure's error text.
ipc::Answer download_model_for_page(const models::ModelDownloadPlan& plan, std::string_view event);

}  // namespace pelmora::commands
