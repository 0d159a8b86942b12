#pragma once
// Error texts of the speech-recognition commands that the media commands reuse.
#include <string>

namespace pelmora::ipc {

// "语音识别模型未安装，请先在设置页下载模型".
std::string asr_model_missing_error();

}  // namespace pelmora::ipc
