/*
 * Keeps the wording for a missing speech model in one place.
 */
#include "ipc/asr_texts.hpp"

namespace pelmora::ipc {

std::string asr_model_missing_error() { return "语音识别模型未安装，请先在设置页下载模型"; }

}  // namespace pelmora::ipc
