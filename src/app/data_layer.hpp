#pragma once
// Brings the data layer up once per run: opens the settings store, loads and
// publishes the settings manager, then hands the AI fields to the AI settings.
#include <string>

#include "utils/result.hpp"

namespace pelmora::app {

// Blocks while the store opens. Error: the text also written to the log.
Status<> init_data_layer();

// The start-up job for the blocking pool: runs init_data_layer and writes
// "数据层初始化失败: " and the error to standard error when it fails.
void data_layer_init_job();

}  // namespace pelmora::app
