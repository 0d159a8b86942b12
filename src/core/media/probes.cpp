/*
 * Runs FFprobe on a media file and converts its JSON reply into audio or video facts. Each probe
 * function names one stream and the entries it wants, run_probe checks the input and returns the
 * parsed reply, and a converter reads the fields. Failures to run or parse become errors, but a
 * missing or mistyped field only falls back to a default. The text converters hold the number
 * rules both paths depend on.
 */
#include "core/media/probes.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "core/media/media_input.hpp"
#include "core/media/run_limits.hpp"
#include "utils/json/json_parse.hpp"
#include "utils/text/decimal_text.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::core::media {
namespace fs = std::filesystem;
namespace {

// The pointer refers into the object and is valid only while that object lives unchanged. Null
// covers both a missing key and a value that is not an object.
const SortedJson* member(const SortedJson& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> string_member(const SortedJson& object, const char* key) {
  auto* v = member(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// A non-negative whole JSON number, cut to its low 32 bits.
std::uint32_t low_u32_member(const SortedJson& object, const char* key) {
  // A negative number, a fraction or a text gives 0, and 4294967297 gives 1.
  auto* v = member(object, key);
  if (!v || !v->is_number_unsigned()) return 0;
  return static_cast<std::uint32_t>(v->get<std::uint64_t>());
}

// For numbers that the reply carries as JSON text; a plain JSON number is treated as missing here.
std::optional<std::uint64_t> unsigned_text_member(const SortedJson& object, const char* key, std::uint64_t max) {
  auto text = string_member(object, key);
  if (!text) return std::nullopt;
  return unsigned_from_text(*text, max);
}

const SortedJson& first_stream(const SortedJson& value) {
  // Static, so the returned reference stays valid when there is no stream. Looking up members in
  // this empty object yields the defaults.
  static const SortedJson none = SortedJson::object();
  auto* streams = member(value, "streams");
  if (!streams || !streams->is_array() || streams->empty() || !(*streams)[0].is_object()) return none;
  return (*streams)[0];
}

std::uint64_t format_duration_ms(const SortedJson& value) {
  auto* format = member(value, "format");
  if (!format) return 0;
  auto text = string_member(*format, "duration");
  return text ? duration_ms_from_text(*text) : 0;
}

// Decimal float text as a strict reader takes it: one optional sign, no blanks;
// a value beyond the type's range reads as infinity or zero.
template <class F>
std::optional<F> float_from_text(std::string_view text) {
  // from_chars accepts a minus sign but no plus, so the plus is removed by hand. The second sign
  // test is needed because "+-5" would otherwise read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  F value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Checked before the range error so that trailing characters are refused even after an oversized
  // number, as in "1e999x".
  if (end != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value untouched when out of range, whereas strtod returns infinity or
    // a value near zero. It needs terminated text, which a string_view does not promise.
    std::string copy(text);
    return static_cast<F>(std::strtod(copy.c_str(), nullptr));
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

Result<SortedJson, FfmpegError> run_probe(const FfmpegPaths& paths, const fs::path& input, const char* stream,
                                          const char* entries, const char* failure) {
  // Done before FFprobe starts, so an unsuitable input is reported with its own error kind.
  if (auto readable = check_media_input(input); !readable) return err(std::move(readable).error());
  auto run = run_media_tool(
      paths.ffprobe,
      {"-v", "error", "-select_streams", stream, "-show_entries", entries, "-of", "json", media_path_argument(input)},
      nullptr, kProbeRunLimits);
  if (!run) return err(FfmpegError::command_failed(run.error()));
  // The caller's fixed text is reported; FFprobe's own error output is not passed on.
  if (!run->success()) return err(FfmpegError::command_failed(failure));
  auto parsed = parse_sorted_json(utf8_lossy(run->out));
  if (!parsed) return err(FfmpegError::output_parse(parsed.error()));
  return std::move(*parsed);
}

}  // namespace

std::uint64_t duration_ms_from_text(std::string_view text) {
  auto seconds = float_from_text<double>(text);
  if (!seconds) return 0;
  double ms = *seconds * 1000.0;
  // "nan" and "inf" are valid float texts, so NaN must be caught before the cast; negative times
  // become 0.
  if (std::isnan(ms) || ms <= 0) return 0;
  // The constant is 2^64, the first double too large for the result type. Converting it or
  // anything above would be undefined, so such values saturate. "1.5" takes the normal path and
  // gives 1500.
  if (ms >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(ms);
}

std::optional<float> frame_rate_from_text(std::string_view text) {
  auto slash = text.find('/');
  // Without a slash the whole text is the rate, so "25" gives 25. "30000/1001" gives about 29.97,
  // while "1/2/3" is refused.
  if (slash == std::string_view::npos) return float_from_text<float>(text);
  auto numerator_text = text.substr(0, slash);
  auto denominator_text = text.substr(slash + 1);
  if (denominator_text.find('/') != std::string_view::npos) return std::nullopt;
  auto numerator = float_from_text<float>(numerator_text);
  auto denominator = float_from_text<float>(denominator_text);
  // Written as a negated comparison so that a NaN denominator fails along with zero and negative
  // ones; "0/0" thus gives no rate.
  if (!numerator || !denominator || !(*denominator > 0.0f)) return std::nullopt;
  return *numerator / *denominator;
}

AudioProbe audio_probe_from_json(const SortedJson& value) {
  const SortedJson& stream = first_stream(value);
  AudioProbe probe;
  probe.duration_ms = format_duration_ms(value);
  // The bound passed is the 32-bit maximum, matching the narrowing cast. Sample rate is read from
  // text, but channels from a JSON number.
  probe.sample_rate = static_cast<std::uint32_t>(
      unsigned_text_member(stream, "sample_rate", std::numeric_limits<std::uint32_t>::max()).value_or(0));
  probe.channels = low_u32_member(stream, "channels");
  probe.codec = string_member(stream, "codec_name").value_or("unknown");
  // Stays empty when absent, so an unknown bit rate differs from a rate of 0.
  probe.bit_rate = unsigned_text_member(stream, "bit_rate", std::numeric_limits<std::uint64_t>::max());
  return probe;
}

// Duration comes from the container's format section, the other fields from the first stream. A
// reply without a usable stream still gives a probe, with size 0 and codec "unknown".
VideoProbe video_probe_from_json(const SortedJson& value) {
  const SortedJson& stream = first_stream(value);
  VideoProbe probe;
  probe.duration_ms = format_duration_ms(value);
  probe.width = low_u32_member(stream, "width");
  probe.height = low_u32_member(stream, "height");
  probe.codec = string_member(stream, "codec_name").value_or("unknown");
  probe.bit_rate = unsigned_text_member(stream, "bit_rate", std::numeric_limits<std::uint64_t>::max());
  if (auto rate = string_member(stream, "r_frame_rate")) probe.fps = frame_rate_from_text(*rate);
  return probe;
}

Result<AudioProbe, FfmpegError> probe_audio_info(const FfmpegPaths& paths, const fs::path& input) {
  // "a:0" selects the first audio stream, which is why the converter looks only at the first
  // entry. The requested entries match the keys it reads, so a new field needs a change in both
  // places.
  PELMORA_TRY(SortedJson value,
              run_probe(paths, input, "a:0", "stream=codec_name,sample_rate,channels,bit_rate:format=duration",
                        "获取音频信息失败"));
  return audio_probe_from_json(value);
}

Result<VideoProbe, FfmpegError> probe_video_info(const FfmpegPaths& paths, const fs::path& input) {
  // "v:0" selects the first video stream; r_frame_rate is requested for the fps value.
  PELMORA_TRY(SortedJson value,
              run_probe(paths, input, "v:0", "stream=width,height,codec_name,bit_rate,r_frame_rate:format=duration",
                        "获取视频信息失败"));
  return video_probe_from_json(value);
}

}  // namespace pelmora::core::media
