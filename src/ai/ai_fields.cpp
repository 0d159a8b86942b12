/*
 * Copies the AI fields by position, so their order must match the declaration of AiSettings.
 */
#include "ai/ai_fields.hpp"

namespace pelmora::ai {

AiSettings ai_fields(const data::AppSettings& s) {
  return AiSettings{s.ai_provider, s.kesmia_api_key, s.openai_api_key, s.deepseek_api_key, s.lm_studio_url};
}

}  // namespace pelmora::ai
