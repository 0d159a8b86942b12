#pragma once
// Speech recognition's results as the page sees them.
#include "core/speech/asr_client.hpp"
#include "utils/json/json.hpp"

namespace pelmora::ipc {

// transcribe_audio's answer: text, duration_ms, language (not the record's own order).
Json to_json(const core::speech::TranscriptionResult& result);

}  // namespace pelmora::ipc
