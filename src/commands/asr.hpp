#pragma once
// IPC handlers of speech recognition, and the error texts the media commands share.
#include <string>

#include "core/asr_engine.hpp"
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

// The display text of a speech-recognition error, unchanged.
std::string asr_error_text(const asr::AsrError& error);
std::string asr_model_missing_error();

void register_asr_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
