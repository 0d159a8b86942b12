/*
 * Sends one transcription request to the local service and turns its event stream into a result.
 * The HTTP layer hands body chunks to a LineSplitter, whose lines go to an EventStreamReader; the
 * reader's false return travels back the same way to stop the transfer. Replies outside 200 to 299
 * bypass the reader and are gathered as error text. Once the transfer is over, the checks run from
 * cancel through connection and status to the stream itself, and outcome() has the last word.
 */
#include "core/speech/asr_client.hpp"

#include <fmt/format.h>

#include <chrono>

#include "core/services/own_service.hpp"
#include "core/services/service_settings.hpp"
#include "utils/json/json.hpp"
#include "utils/json/json_parse.hpp"
#include "utils/log/logger.hpp"
#include "utils/net/http_client.hpp"
#include "utils/system/process_settings.hpp"
#include "utils/text/text.hpp"
#include "utils/text/text_decoding.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::core::speech {
namespace {

// The space is part of the prefix, so a line starting "data:{" is skipped.
constexpr std::string_view kDataPrefix = "data: ";
constexpr auto kRequestDeadline = std::chrono::seconds(600);
// One event line holds one message; the transcript of hours of speech fits well within this.
constexpr std::size_t kMaxEventLineBytes = std::size_t{4} << 20;

}  // namespace

// True asks for more lines, also after a line that was skipped. Once stopped_ is set, later lines
// are refused, so the first decision stands.
bool EventStreamReader::on_line(std::string_view line) {
  if (stopped_) return false;
  if (!is_valid_utf8(line)) {
    failure_ = "读取流失败: stream did not contain valid UTF-8";
    stopped_ = true;
    return false;
  }
  if (line.substr(0, kDataPrefix.size()) != kDataPrefix) return true;
  std::string_view payload = line.substr(kDataPrefix.size());
  // The end marker is not JSON, so it has to be recognised before parsing, which would skip it as
  // unreadable.
  if (trim_unicode(payload) == "[DONE]") {
    stopped_ = true;
    return false;
  }
  auto parsed = parse_sorted_json(payload);
  if (!parsed || !parsed->is_object()) return true;
  const SortedJson& message = *parsed;
  auto status = message.find("status");
  if (status == message.end() || !status->is_string()) return true;
  const std::string& word = status->get_ref<const std::string&>();
  // An error ends the stream and outweighs an earlier success, because outcome() looks at failure_
  // first.
  if (word == "error") {
    auto error = message.find("error");
    failure_ =
        error != message.end() && error->is_string() ? text::preview(error->get<std::string>()) : "Unknown error";
    stopped_ = true;
    return false;
  }
  // Runs for each status other than "error", so a success message can report progress too. An
  // empty callback is skipped.
  if (progress_) {
    auto progress = message.find("progress");
    if (progress != message.end() && progress->is_number()) progress_(progress->get<float>());
  }
  // Success does not stop the reader: a later success message overwrites all four fields. For
  // {"status":"success","text":"hi","duration_ms":1200} they become "hi", "unknown", 1200 and 0.0;
  // a missing text still counts as success, with an empty transcript.
  if (word == "success") {
    auto text = message.find("text");
    text_ = text != message.end() && text->is_string() ? text->get<std::string>() : "";
    auto device = message.find("device");
    device_ = device != message.end() && device->is_string() ? device->get<std::string>() : "unknown";
    auto duration = message.find("duration_ms");
    // A negative or fractional duration is not an unsigned number and is stored as 0.
    duration_ms_ = duration != message.end() && duration->is_number_unsigned() ? duration->get<std::uint64_t>() : 0;
    auto rtf = message.find("rtf");
    rtf_ = rtf != message.end() && rtf->is_number() ? rtf->get<double>() : 0.0;
    success_ = true;
  }
  return true;
}

void EventStreamReader::on_overlong_line() {
  if (stopped_) return;
  failure_ = fmt::format("读取流失败: 事件行超过 {} 字节", kMaxEventLineBytes);
  stopped_ = true;
}

// The language returned is the one requested, so "auto" comes back as "auto".
Result<TranscriptionResult> EventStreamReader::outcome(const std::string& language) const {
  if (failure_) return err(*failure_);
  if (!success_) return err("Stream ended without success message");
  log::info("转写完成:");
  log::info("  设备: {}", device_);
  log::info("  耗时: {} ms", duration_ms_);
  log::info("  实时率 (RTF): {:.3f}x", rtf_);
  return TranscriptionResult{text_, language, duration_ms_};
}

std::string transcribe_url() {
  return fmt::format("http://127.0.0.1:{}/transcribe",
                     current_settings<services::ServiceSettings>()->speech_service_port);
}

Result<TranscriptionResult> transcribe_with_sidecar(const std::string& language, std::uint64_t num_threads,
                                                    bool use_gpu, const std::filesystem::path& audio_path,
                                                    const ProgressCallback& progress, const CancelFlag* cancel) {
  // The service recognises on the processor whatever `use_gpu` asks: this build has no GPU back end.
  log::info("使用 {} 模式进行语音识别 (Python sherpa-onnx SSE)", "CPU");
  const std::string url = transcribe_url();

  SortedJson body = {{"audio_path", utf8_lossy(audio_path.string())},
                     {"language", language},
                     {"num_threads", num_threads},
                     {"use_gpu", use_gpu}};

  // Set when the reply's head arrives. It routes the body chunks, and after a failed transfer it
  // tells a broken reply from no reply at all.
  std::optional<long> status;
  std::string error_body;
  std::size_t error_body_bytes = 0;
  LineSplitter splitter(kMaxEventLineBytes);
  EventStreamReader reader(progress);
  auto on_line = [&](std::string_view line) {
    // A nonzero count means that a line went over the limit; it is not parsed, since a shortened
    // message could not be read.
    if (splitter.cut_lines() == 0) return reader.on_line(line);
    reader.on_overlong_line();
    return false;
  };

  http::Request request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/json"}};
  services::address_own_service(request);
  // The replace handler substitutes invalid UTF-8 in the strings, where the default one would
  // throw.
  request.body = body.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
  request.timeout = kRequestDeadline;
  request.on_reply = [&status](const http::Response& head) { status = head.status; };
  request.on_body = [&](std::string_view chunk) {
    if (status && (*status < 200 || *status > 299)) {
      // Only a preview of it is shown; the rest is counted, not kept.
      error_body_bytes += chunk.size();
      // With P for kErrorPreviewBytes, a chunk is added while at most P + 3 bytes are held and
      // adds at most P + 4, so the buffer stays within 2P + 7 however long the body is.
      if (error_body.size() < text::kErrorPreviewBytes + 4)
        error_body.append(chunk.substr(0, text::kErrorPreviewBytes + 4));
      return true;
    }
    return splitter.feed(chunk, on_line);
  };

  request.cancel = cancel;

  auto reply = http::perform(request);
  // Tested first, or a cancel would be reported as a failed request or a broken stream.
  if (!reply && reply.error().kind == http::ErrorKind::Cancelled) return err(std::string(kCancelledText));
  if (!reply && !status) return err(fmt::format("请求 ASR 服务失败 (URL: {}): {}", url, reply.error().message));
  long code = reply ? reply->status : *status;
  if (code < 200 || code > 299) {
    std::string shown =
        reply ? text::preview(error_body, text::kErrorPreviewBytes, error_body_bytes) : std::string("无法读取响应体");
    std::string reason = reply && !reply->reason.empty() ? reply->reason : std::string(http::canonical_reason(code));
    return err(fmt::format("请求 ASR 服务失败 (URL: {}): {} {} - Response: {}", url, code, reason, shown));
  }
  // A transfer error counts only while the stream is undecided: the reader may have ended the
  // transfer itself, for instance at "[DONE]".
  if (!reply && !reader.stopped()) return err("读取流失败: " + reply.error().message);
  // Hands over a last line that came without a line break.
  if (!reader.stopped()) splitter.finish(on_line);
  return reader.outcome(language);
}

}  // namespace pelmora::core::speech
