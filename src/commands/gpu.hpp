#pragma once
// IPC handlers of GPU detection and the GPU settings of speech recognition
// (detect_gpu, the quick probe, is with the speech commands).
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

void register_gpu_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
