/*
 * Copies a transcription's text, duration and language into a JSON object for the page, in that
 * key order.
 */
#include "ipc/records/speech_records.hpp"

namespace pelmora::ipc {

Json to_json(const core::speech::TranscriptionResult& result) {
  Json out = Json::object();
  out["text"] = result.text;
  out["duration_ms"] = result.duration_ms;
  out["language"] = result.language;
  return out;
}

}  // namespace pelmora::ipc
