#pragma once
// The settings' AI fields as the AI assistant takes them: at start-up and after a save.
#include "ai/ai_settings.hpp"
#include "data/app_settings.hpp"

namespace pelmora::ai {

AiSettings ai_fields(const data::AppSettings& settings);

}  // namespace pelmora::ai
