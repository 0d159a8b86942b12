#pragma once
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

// extract_zaliqo_content: a parsed video's transcript.
void register_content_extraction_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
