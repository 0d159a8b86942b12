/*
 * Checks how the length of a PCM WAV file is worked out from its header, with files put together
 * byte by byte so that sizes can be wrong, missing or cut off. The last test runs the real audio
 * extraction and measures its output, which ties the reader to the files it meets in use.
 */
#include "core/media/wav_length.hpp"

#include <gtest/gtest.h>

#include "core/media/audio_extraction.hpp"
#include "support/media_clips.hpp"
#include "support/temp_home.hpp"

namespace pelmora::core::media {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

// Writes the lowest byte first, as RIFF numbers are stored: le(16, 4) gives the bytes 10 00 00 00.
std::string le(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  return out;
}

// A PCM WAV file: format, any chunks given, then `data_bytes` of samples under
// the data size `declared`.
std::string wav(std::uint32_t rate, std::uint16_t channels, std::uint32_t data_bytes, std::uint32_t declared,
                const std::string& chunks_between = "") {
  const std::string format =
      le(1, 2) + le(channels, 2) + le(rate, 4) + le(rate * channels * 2, 4) + le(channels * 2u, 2) + le(16, 2);
  // The declared size goes into the header as given, while data_bytes sets what really follows, so
  // the two can disagree.
  std::string body =
      "WAVEfmt " + le(16, 4) + format + chunks_between + "data" + le(declared, 4) + std::string(data_bytes, '\0');
  return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

TEST(WavLength, FromTheHeaderOfThePcmData) {
  const std::string list = "LIST" + le(26, 4) + "INFOISFT" + le(13, 4) + "Lavf59.27.100" + std::string(1, '\0');
  // At 16 kHz mono a second takes 16000 * 2 = 32000 bytes, so 48000 bytes are 1500 ms and 31
  // bytes, 0.97 ms, become 0. No samples is a length of 0; an unreadable header is no length at
  // all.
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::uint64_t> ms;
  } cases[] = {
      {"16 kHz mono, 1.5 s", wav(16000, 1, 48000, 48000), 1500},
      {"rounded down", wav(16000, 1, 31, 31), 0},
      {"44.1 kHz stereo, 2 s", wav(44100, 2, 352800, 352800), 2000},
      {"an odd-sized chunk before the data", wav(16000, 1, 32000, 32000, list), 1000},
      {"a size never filled in: to the end of the file", wav(16000, 1, 16000, 0xffffffff), 500},
      {"a size of 0 likewise", wav(16000, 1, 16000, 0), 500},
      {"a size beyond the file: what there is", wav(16000, 1, 3200, 32000), 100},
      {"no samples", wav(16000, 1, 0, 0), 0},
      {"data before any format", "RIFF" + le(12, 4) + "WAVEdata" + le(4, 4) + "abcd", std::nullopt},
      {"not RIFF", "RIFX" + wav(16000, 1, 16, 16).substr(4), std::nullopt},
      {"cut inside the header", wav(16000, 1, 0, 0).substr(0, 30), std::nullopt},
      {"empty", "", std::nullopt},
  };
  TempHome home;
  for (const auto& c : cases) {
    const fs::path file = home.dir() / "case.wav";
    testing::write_file(file, c.bytes);
    EXPECT_EQ(wav_duration_ms(file), c.ms) << c.what;
  }
  EXPECT_EQ(wav_duration_ms(home.dir() / "absent.wav"), std::nullopt);
}

TEST(WavLength, OfWhatTheExtractionWrites) {
  TempHome home;
  testing::make_tone_wav(home.dir() / "tone.wav", 2.5);
  const fs::path wav16k = home.dir() / "tone16k.wav";
  ASSERT_TRUE(extract_audio({"/usr/bin/ffmpeg", "/usr/bin/ffprobe"}, home.dir() / "tone.wav", wav16k));
  EXPECT_EQ(wav_duration_ms(wav16k), 2500u);
}

}  // namespace
}  // namespace pelmora::core::media
