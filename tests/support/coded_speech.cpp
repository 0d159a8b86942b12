/*
 * Spells a text in the test model's alphabet and renders it as audio. coded_slots() turns text
 * into slot numbers, coded_samples() turns those into sine tones with silence between and around
 * them, and write_wav() stores the samples behind a PCM header. Spelling, pitch and duration all
 * draw on one alphabet loaded from the model's folder, so they agree with each other.
 */
#include "support/coded_speech.hpp"

#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "utils/json/json.hpp"

namespace pelmora::testing {
namespace fs = std::filesystem;
namespace {

constexpr int kSampleRate = 16000;
constexpr int kEdgeMs = 300;  // silence before the first and after the last tone
constexpr double kFadeSeconds = 0.005;

struct Alphabet {
  int tone_ms = 0;
  int gap_ms = 0;
  double amplitude = 0;
  std::vector<double> hz;
  Json slots;
};

// Read on first use and kept for the process, so later edits to alphabet.json go unseen. If
// loading throws, the static stays uninitialised and the next call tries again.
const Alphabet& alphabet() {
  static const Alphabet loaded = [] {
    Json json = Json::parse(read_file(speech_test_model_dir() / "alphabet.json"));
    Alphabet a;
    a.tone_ms = json.at("tone_ms").get<int>();
    a.gap_ms = json.at("gap_ms").get<int>();
    a.amplitude = json.at("amplitude").get<double>();
    a.slots = json.at("slots");
    for (const auto& slot : a.slots) a.hz.push_back(slot.at("hz").get<double>());
    return a;
  }();
  return loaded;
}

// Multiplies before dividing: 300 ms gives 16000 * 300 / 1000 = 4800 samples.
std::size_t samples_of(int ms) { return static_cast<std::size_t>(kSampleRate) * static_cast<std::size_t>(ms) / 1000; }

// Low byte first, as WAV requires: 16000 (0x3e80) in 4 bytes becomes 80 3e 00 00.
void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

fs::path speech_test_model_dir() { return fs::path(PELMORA_TEST_MODELS_DIR) / "sense-voice"; }

void install_speech_test_model(const fs::path& asr_models_dir, const fs::path& from) {
  fs::create_directories(asr_models_dir / "sense-voice");
  for (const char* file : {"model.onnx", "tokens.txt"})
    fs::copy_file(from / file, asr_models_dir / "sense-voice" / file, fs::copy_options::overwrite_existing);
}

std::vector<int> coded_slots(const std::string& text, const std::string& language, bool itn) {
  // English tokens carry the word's leading blank as "▁".
  std::string wanted;
  if (language == "en") {
    // "go on" becomes "▁go▁on". Repeated blanks give end == start and add nothing.
    for (std::size_t start = 0; start < text.size();) {
      auto end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) wanted += "▁" + text.substr(start, end - start);
      start = end + 1;
    }
  } else {
    wanted = text;
  }
  const auto& a = alphabet();
  std::vector<int> slots;
  for (std::size_t at = 0; at < wanted.size();) {
    int best = -1;
    std::size_t best_length = 0;
    // Takes the longest token that matches here: with "a" and "ab" in the alphabet, "abc" consumes
    // "ab". Equal lengths keep the lower slot. An empty spelling can't win because its length must
    // exceed 0, so each round advances. There is no backtracking to a shorter token if the
    // remainder then fails to match.
    for (std::size_t i = 0; i < a.slots.size(); ++i) {
      const Json& token = a.slots[i].at("spells").at(language).at(itn ? "itn" : "plain");
      if (!token.is_string()) continue;
      const auto& t = token.get_ref<const std::string&>();
      if (t.size() > best_length && wanted.compare(at, t.size(), t) == 0) {
        best = static_cast<int>(i);
        best_length = t.size();
      }
    }
    if (best < 0) throw std::runtime_error("the test model cannot spell \"" + wanted.substr(at) + "\" in " + language);
    slots.push_back(best);
    at += best_length;
  }
  return slots;
}

std::vector<std::int16_t> coded_samples(const std::vector<int>& slots) {
  const auto& a = alphabet();
  std::vector<std::int16_t> samples(samples_of(kEdgeMs), 0);
  const std::size_t tone = samples_of(a.tone_ms);
  for (int slot : slots) {
    // The checked at() throws for a slot outside the alphabet; a negative one turns into a huge
    // index and throws too.
    const double hz = a.hz.at(static_cast<std::size_t>(slot));
    for (std::size_t i = 0; i < tone; ++i) {
      const double t = static_cast<double>(i) / kSampleRate;
      // Ramps the tone up over its first 5 ms and down over its last, as an abrupt edge would add
      // a click of other frequencies. In a 100 ms tone, sample 40 lies at 0.0025 s and is scaled
      // by 0.5.
      const double fade =
          std::min({1.0, t / kFadeSeconds, (static_cast<double>(tone) / kSampleRate - t) / kFadeSeconds});
      samples.push_back(static_cast<std::int16_t>(
          std::lround(32767.0 * a.amplitude * fade * std::sin(2 * std::numbers::pi * hz * t))));
    }
    samples.insert(samples.end(), samples_of(a.gap_ms), 0);
  }
  samples.insert(samples.end(), samples_of(kEdgeMs), 0);
  return samples;
}

std::uint64_t coded_duration_ms(std::size_t slot_count) {
  const auto& a = alphabet();
  // Must mirror the layout in coded_samples(). With a 100 ms tone and a 50 ms gap, 3 slots would
  // last 600 + 3 * 150 = 1050 ms.
  return 2 * kEdgeMs + slot_count * static_cast<std::uint64_t>(a.tone_ms + a.gap_ms);
}

void write_wav(const fs::path& path, const std::vector<std::int16_t>& samples) {
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string header = "RIFF";
  // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36.
  put_le(header, 36 + data_bytes, 4);
  header += "WAVEfmt ";
  put_le(header, 16, 4);
  put_le(header, 1, 2);  // PCM
  put_le(header, 1, 2);  // mono
  put_le(header, kSampleRate, 4);
  put_le(header, kSampleRate * 2, 4);
  put_le(header, 2, 2);
  put_le(header, 16, 2);
  header += "data";
  put_le(header, data_bytes, 4);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << header;
  for (auto sample : samples) {
    const auto bits = static_cast<std::uint16_t>(sample);
    // Split by hand so the file is little-endian whatever the host's byte order.
    out.put(static_cast<char>(bits & 0xff)).put(static_cast<char>(bits >> 8));
  }
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_coded_wav(const fs::path& path, const std::string& text) {
  write_wav(path, coded_samples(coded_slots(text)));
}

}  // namespace pelmora::testing
