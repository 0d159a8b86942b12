#pragma once
// IPC handlers of speech recognition, and the error texts the media commands share.
#include <string>

#include "core/speech/asr_engine.hpp"
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

// The display text of a speech-recognition error, unchanged.
std::string asr_error_text(const core::speech::AsrError& error);
std::string asr_model_missing_error();
// The engine's settings: the speech-model folder and the user's thread count,
// device and GPU switch. Error: "配置管理器未初始化" before the data layer is up.
Result<core::speech::AsrConfig> user_asr_config();

void register_asr_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
