#include "commands/asr.hpp"

namespace pelmora::commands {

std::string asr_error_text(const asr::AsrError& error) { return error.text(); }

std::string asr_model_missing_error() { return "语音识别模型未安装，请先在设置页下载模型"; }

void register_asr_commands(ipc::Dispatcher& d) { (void)d; }

}  // namespace pelmora::commands
