/*
 * Checks the code that runs FFmpeg and FFprobe: reading probe output, extracting audio, rendering
 * thumbnails, validating video paths and preparing the work folder. The parsing tests pass text
 * straight to the parsers. The Media tests use a temporary home and either run the real programs
 * on generated clips or put one shell script in the place of both tools, to force a failure or
 * record the arguments. Most results are compared as exact texts, so a changed message or argument
 * order shows up here.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "core/media/audio_extraction.hpp"
#include "core/media/probes.hpp"
#include "core/media/thumbnail.hpp"
#include "core/media/video_error.hpp"
#include "core/media/work_folder.hpp"
#include "support/media_clips.hpp"
#include "support/scripts.hpp"
#include "support/temp_home.hpp"
#include "utils/text/decimal_text.hpp"

namespace pelmora::core::media {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::write_file;
using testing::write_shell_script;

// Fixed absolute paths: the tests that use them need both programs installed there, whatever PATH
// says.
const FfmpegPaths kRealTools{"/usr/bin/ffmpeg", "/usr/bin/ffprobe"};

TEST(ProbeParsing, AudioFieldsTakeOnlyTheirOwnJsonTypes) {
  // Sample and bit rates must be strings and channels an integer; a field of another type falls
  // back alone and leaves the rest intact. Range is handled differently for the two forms: the
  // channel number 4294967298 is 2^32 + 2 and is cut to 32 bits, giving 2, while the string
  // "4294967296" is out of range and gives 0.
  struct Case {
    const char* json;
    std::uint64_t duration_ms;
    std::uint32_t sample_rate;
    std::uint32_t channels;
    const char* codec;
    std::optional<std::uint64_t> bit_rate;
  } cases[] = {
      {R"({"streams":[{"codec_name":"pcm_s16le","sample_rate":"16000","channels":1,"bit_rate":"256000"}],
           "format":{"duration":"2.500000"}})",
       2500, 16000, 1, "pcm_s16le", 256000},
      {R"({"streams":[{"sample_rate":44100,"channels":"2","bit_rate":"N/A"}]})", 0, 0, 0, "unknown", std::nullopt},
      {R"({"streams":[{"sample_rate":"+44100","channels":4294967298}],"format":{"duration":"N/A"}})", 0, 44100, 2,
       "unknown", std::nullopt},
      {R"({"streams":[{"sample_rate":"4294967296","channels":-1,"bit_rate":"-5"}]})", 0, 0, 0, "unknown", std::nullopt},
      {R"({"streams":[{"channels":2.0,"codec_name":7}]})", 0, 0, 0, "unknown", std::nullopt},
      {R"({"streams":["not an object"],"format":{"duration":"1.001000"}})", 1000, 0, 0, "unknown", std::nullopt},
      {R"({"streams":{},"format":{"duration":" 1"}})", 0, 0, 0, "unknown", std::nullopt},
      {R"([1,2,3])", 0, 0, 0, "unknown", std::nullopt},
  };
  for (const auto& c : cases) {
    auto probe = audio_probe_from_json(SortedJson::parse(c.json));
    EXPECT_EQ(probe.duration_ms, c.duration_ms) << c.json;
    EXPECT_EQ(probe.sample_rate, c.sample_rate) << c.json;
    EXPECT_EQ(probe.channels, c.channels) << c.json;
    EXPECT_EQ(probe.codec, c.codec) << c.json;
    EXPECT_EQ(probe.bit_rate, c.bit_rate) << c.json;
  }
}

TEST(ProbeParsing, VideoFieldsAndFrameRates) {
  auto probe = video_probe_from_json(SortedJson::parse(
      R"({"streams":[{"width":1920,"height":1080,"codec_name":"h264","bit_rate":"800000","r_frame_rate":"30000/1001"}],
          "format":{"duration":"12.345"}})"));
  EXPECT_EQ(probe.width, 1920u);
  EXPECT_EQ(probe.height, 1080u);
  EXPECT_EQ(probe.codec, "h264");
  EXPECT_EQ(probe.bit_rate, 800000u);
  EXPECT_EQ(probe.duration_ms, 12345u);
  ASSERT_TRUE(probe.fps);
  // 30000 / 1001 is about 29.97003, so the check needs a tolerance.
  EXPECT_NEAR(*probe.fps, 29.97f, 0.001f);

  // A fractional or negative size becomes 0 instead of being rounded or wrapped into a large
  // unsigned number.
  auto odd = video_probe_from_json(SortedJson::parse(R"({"streams":[{"width":1.5,"height":-2}]})"));
  EXPECT_EQ(odd.width, 0u);
  EXPECT_EQ(odd.height, 0u);
  EXPECT_FALSE(odd.fps);

  struct Rate {
    const char* text;
    std::optional<float> fps;
  } rates[] = {{"25/1", 25.0f},         {"24", 24.0f},         {"0/0", std::nullopt}, {"1/2/3", std::nullopt},
               {"30/-1", std::nullopt}, {"x/1", std::nullopt}, {"", std::nullopt},    {"+12.5", 12.5f}};
  // Exact comparison works because 25, 24 and 12.5 have exact float values. A rate without a slash
  // is taken as it is, but a zero or negative divisor or a second slash gives no rate.
  for (const auto& r : rates) EXPECT_EQ(frame_rate_from_text(r.text), r.fps) << r.text;
}

TEST(ProbeParsing, NumberTextRules) {
  // The second argument is the largest value allowed, itself included. One leading plus sign is
  // accepted, but it needs digits after it.
  EXPECT_EQ(unsigned_from_text("+7", 100), 7u);
  EXPECT_EQ(unsigned_from_text("", 100), std::nullopt);
  EXPECT_EQ(unsigned_from_text("+", 100), std::nullopt);
  EXPECT_EQ(unsigned_from_text("++1", 100), std::nullopt);
  EXPECT_EQ(unsigned_from_text("101", 100), std::nullopt);
  EXPECT_EQ(unsigned_from_text("18446744073709551615", UINT64_MAX), UINT64_MAX);
  // One above the largest 64-bit value must be refused, not wrapped round to 0.
  EXPECT_EQ(unsigned_from_text("18446744073709551616", UINT64_MAX), std::nullopt);

  // In floating point 1.001 * 1000 falls just below 1001, so cutting off the fraction leaves 1000.
  EXPECT_EQ(duration_ms_from_text("1.001000"), 1000u);  // truncated, not rounded
  // A duration has no error result: negative, NaN or unreadable text gives 0, and anything too
  // large stops at UINT64_MAX. Even 1e999, which no double can hold, counts as too large and not
  // as unreadable.
  EXPECT_EQ(duration_ms_from_text("-3"), 0u);
  EXPECT_EQ(duration_ms_from_text("NaN"), 0u);
  EXPECT_EQ(duration_ms_from_text("inf"), UINT64_MAX);
  EXPECT_EQ(duration_ms_from_text("1e300"), UINT64_MAX);
  EXPECT_EQ(duration_ms_from_text("1e999"), UINT64_MAX);
  EXPECT_EQ(duration_ms_from_text("+2"), 2000u);
  // Trailing text spoils the whole value; the leading 2 is not used.
  EXPECT_EQ(duration_ms_from_text("2s"), 0u);
}

class Media : public ::testing::Test {
 protected:
  TempHome home;
  fs::path dir() const { return home.dir(); }
};

TEST_F(Media, ExtractsMono16kWavFromARealClipIntoANewFolder) {
  testing::make_test_clip(dir() / "clip.mp4");
  // Neither "deep" nor "er" exists yet, so the extraction has to create the missing parent
  // folders.
  fs::path wav = dir() / "deep" / "er" / "clip.wav";
  auto extracted = extract_audio(kRealTools, dir() / "clip.mp4", wav);
  ASSERT_TRUE(extracted.ok()) << extracted.error().text();
  auto probe = probe_audio_info(kRealTools, wav);
  ASSERT_TRUE(probe.ok()) << probe.error().text();
  EXPECT_EQ(probe->codec, "pcm_s16le");
  EXPECT_EQ(probe->sample_rate, 16000u);
  EXPECT_EQ(probe->channels, 1u);
  // 16000 samples a second * 16 bits * 1 channel = 256000 bits a second.
  EXPECT_EQ(probe->bit_rate, 256000u);
  // The length is only bounded, since audio from an encoded clip need not end exactly on the
  // second.
  EXPECT_GT(probe->duration_ms, 900u);
  EXPECT_LT(probe->duration_ms, 1100u);

  // A second run overwrites the file without asking.
  ASSERT_TRUE(extract_audio(kRealTools, dir() / "clip.mp4", wav).ok());
}

TEST_F(Media, RelativeNamesThatLookLikeOptionsOrProtocolsAreFiles) {
  // The names must stay relative to show the problem, so the test moves into the folder that holds
  // the files.
  ASSERT_EQ(::chdir(dir().c_str()), 0);
  testing::make_test_clip(dir() / "-report.mp4");
  testing::make_test_clip(dir() / "file:clip.mp4");
  for (const char* input : {"-report.mp4", "file:clip.mp4"}) {
    // Passed on unchanged, "-y.wav" would be read as an option, and "file:clip.mp4" as the file
    // protocol followed by the name clip.mp4.
    auto extracted = extract_audio(kRealTools, input, "-y.wav");
    ASSERT_TRUE(extracted.ok()) << input << ": " << extracted.error().text();
    auto audio = probe_audio_info(kRealTools, "-y.wav");
    ASSERT_TRUE(audio.ok()) << audio.error().text();
    EXPECT_EQ(audio->sample_rate, 16000u);
    auto video = probe_video_info(kRealTools, input);
    ASSERT_TRUE(video.ok()) << input << ": " << video.error().text();
    EXPECT_EQ(video->width, 160u) << input;
    auto png = render_thumbnail_png(kRealTools, input, 0.5f, std::nullopt);
    ASSERT_TRUE(png.ok()) << input << ": " << png.error().text();
    // A PNG starts with the byte 0x89, so its three letters begin at index 1.
    EXPECT_EQ(png->substr(1, 3), "PNG") << input;
  }
  EXPECT_TRUE(fs::exists(dir() / "-y.wav"));
  EXPECT_FALSE(fs::exists(dir() / "clip.mp4"));
  // Absolute paths and paths that start with ".." cannot be taken for an option or a protocol, so
  // they pass through unchanged.
  EXPECT_EQ(media_path_argument("/abs/-x.mp4"), "/abs/-x.mp4");
  EXPECT_EQ(media_path_argument("../x.mp4"), "../x.mp4");
}

TEST_F(Media, ProbesAVideoAndAnAudioOnlyFile) {
  testing::make_test_clip(dir() / "clip.mp4");
  auto video = probe_video_info(kRealTools, dir() / "clip.mp4");
  ASSERT_TRUE(video.ok()) << video.error().text();
  EXPECT_EQ(video->width, 160u);
  EXPECT_EQ(video->height, 120u);
  EXPECT_EQ(video->codec, "mpeg4");
  ASSERT_TRUE(video->fps);
  EXPECT_FLOAT_EQ(*video->fps, 10.0f);

  testing::make_tone_wav(dir() / "tone.wav", 2.0);
  auto audio_only = probe_video_info(kRealTools, dir() / "tone.wav");
  ASSERT_TRUE(audio_only.ok()) << audio_only.error().text();
  // Without a video stream the probe still succeeds: the stream fields keep their defaults, and
  // the duration comes from the container's format section.
  EXPECT_EQ(audio_only->width, 0u);
  EXPECT_EQ(audio_only->codec, "unknown");
  EXPECT_FALSE(audio_only->bit_rate);
  EXPECT_FALSE(audio_only->fps);
  EXPECT_EQ(audio_only->duration_ms, 2000u);
}

TEST_F(Media, ThumbnailIsAPngScaledToTheWidth) {
  testing::make_test_clip(dir() / "clip.mp4", 2.0);
  auto png = render_thumbnail_png(kRealTools, dir() / "clip.mp4", 1.0f, 320);
  ASSERT_TRUE(png.ok()) << png.error().text();
  // The height is read from bytes 20 to 23, so a shorter result must stop the test here.
  ASSERT_GT(png->size(), 24u);
  // The length is given explicitly so that all eight signature bytes are compared.
  EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // PNG stores its numbers with the highest byte first. Each char goes through uint8_t before
  // widening, because a signed char of 0x80 or more would otherwise fill the upper bits with ones.
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t((*png)[at])) << 24) | (std::uint32_t(std::uint8_t((*png)[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t((*png)[at + 2])) << 8) | std::uint32_t(std::uint8_t((*png)[at + 3]));
  };
  // The signature takes 8 bytes and the length and type of the first chunk 4 each, so the width
  // starts at byte 16 and the height at 20.
  EXPECT_EQ(be32(16), 320u);  // IHDR width
  // The clip is 160 by 120, so a width of 320 doubles the height to 240.
  EXPECT_EQ(be32(20), 240u);  // height keeps the aspect ratio
}

TEST_F(Media, UnreadableInputFailsTheProbesWithTheirFixedTexts) {
  write_file(dir() / "broken.mp4", "this is no video");
  auto video = probe_video_info(kRealTools, dir() / "broken.mp4");
  ASSERT_FALSE(video.ok());
  // A failed probe reports a fixed text for its own operation, without the program's error output,
  // unlike extraction and thumbnails.
  EXPECT_EQ(video.error().text(), "命令执行失败: 获取视频信息失败");
  auto audio = probe_audio_info(kRealTools, dir() / "broken.mp4");
  ASSERT_FALSE(audio.ok());
  EXPECT_EQ(audio.error().text(), "命令执行失败: 获取音频信息失败");
}

TEST_F(Media, RealFfmpegFailureReportsItsLastErrorLine) {
  write_file(dir() / "broken.mp4", "this is no video");
  auto extracted = extract_audio(kRealTools, dir() / "broken.mp4", dir() / "out.wav");
  ASSERT_FALSE(extracted.ok());
  // The wording after this prefix belongs to FFmpeg and can differ between versions, so the test
  // asks only for some text on a single line.
  const std::string prefix = "命令执行失败: 音频提取失败: ";
  ASSERT_EQ(extracted.error().text().rfind(prefix, 0), 0u) << extracted.error().text();
  EXPECT_GT(extracted.error().text().size(), prefix.size());
  EXPECT_EQ(extracted.error().text().find('\n'), std::string::npos);
}

TEST_F(Media, FailurePathsWithAFakeFfmpeg) {
  fs::path marker = dir() / "ran";
  fs::path fake = dir() / "fake-ffmpeg";
  // The content does not matter, as the script does not read it; the file only has to exist to get
  // past the input check.
  write_file(dir() / "in.mp4", "x");
  // Both tools are the same script, so rewriting that one file changes what every later call in
  // this test runs.
  FfmpegPaths tools{fake, fake};

  // Missing input: no process is started.
  write_shell_script(fake, "touch " + marker.string());
  auto missing = extract_audio(tools, dir() / "nope.mp4", dir() / "o.wav");
  EXPECT_EQ(missing.error().text(), "文件不存在: " + (dir() / "nope.mp4").string());
  EXPECT_EQ(probe_audio_info(tools, dir() / "nope.wav").error().text(), "文件不存在: " + (dir() / "nope.wav").string());
  EXPECT_EQ(render_thumbnail_png(tools, dir() / "nope.mp4", 1.0f, 320).error().text(),
            "文件不存在: " + (dir() / "nope.mp4").string());
  EXPECT_FALSE(fs::exists(marker));

  // Two lines with different endings: only the last may appear in the message, without its
  // carriage return and newline.
  write_shell_script(fake, "echo 'first line' >&2\nprintf 'the cause\\r\\n' >&2\nexit 1");
  EXPECT_EQ(extract_audio(tools, dir() / "in.mp4", dir() / "o.wav").error().text(),
            "命令执行失败: 音频提取失败: the cause");
  EXPECT_EQ(render_thumbnail_png(tools, dir() / "in.mp4", 1.0f, std::nullopt).error().text(),
            "命令执行失败: 缩略图生成失败: the cause");

  // With nothing on standard error, the message falls back to the fixed text for an unknown error.
  write_shell_script(fake, "exit 2");
  EXPECT_EQ(extract_audio(tools, dir() / "in.mp4", dir() / "o.wav").error().text(),
            "命令执行失败: 音频提取失败: 未知错误");

  // The program succeeds but prints no JSON. That is a parse error, a different kind from a failed
  // command, and the parser's own detail is left open.
  write_shell_script(fake, "echo 'not json'");
  auto parse = probe_video_info(tools, dir() / "in.mp4");
  ASSERT_FALSE(parse.ok());
  EXPECT_EQ(parse.error().kind, FfmpegError::Kind::OutputParse);
  EXPECT_EQ(parse.error().text().rfind("输出解析失败: ", 0), 0u);

  // If the program cannot be started, the system's error text follows the general prefix directly,
  // with no name of the operation between them.
  FfmpegPaths absent{dir() / "no-such-ffmpeg", dir() / "no-such-ffprobe"};
  EXPECT_EQ(extract_audio(absent, dir() / "in.mp4", dir() / "o.wav").error().text(),
            "命令执行失败: No such file or directory");
  EXPECT_EQ(probe_audio_info(absent, dir() / "in.mp4").error().text(), "命令执行失败: No such file or directory");
}

TEST_F(Media, ArgumentListsAreExact) {
  fs::path args_file = dir() / "args";
  fs::path fake = dir() / "fake-ffmpeg";
  // Each call replaces the file with its own arguments, one on a line, so it must be read before
  // the next call. The '{}' gives the probes valid JSON to parse.
  write_shell_script(fake, "for a in \"$@\"; do echo \"$a\"; done > " + args_file.string() + "\necho '{}'");
  write_file(dir() / "in.mp4", "x");
  FfmpegPaths tools{fake, fake};

  ASSERT_TRUE(extract_audio(tools, dir() / "in.mp4", dir() / "o.wav").ok());
  // Without -y FFmpeg would ask before it replaces an existing output file.
  EXPECT_EQ(testing::read_file(args_file), "-i\n" + (dir() / "in.mp4").string() +
                                               "\n-vn\n-acodec\npcm_s16le\n-ar\n16000\n-ac\n1\n-f\nwav\n-y\n" +
                                               (dir() / "o.wav").string() + "\n");
  ASSERT_TRUE(probe_audio_info(tools, dir() / "in.mp4").ok());
  EXPECT_EQ(testing::read_file(args_file),
            "-v\nerror\n-select_streams\na:0\n-show_entries\nstream=codec_name,sample_rate,channels,bit_rate:format="
            "duration\n-of\njson\n" +
                (dir() / "in.mp4").string() + "\n");
  ASSERT_TRUE(probe_video_info(tools, dir() / "in.mp4").ok());
  EXPECT_EQ(testing::read_file(args_file),
            "-v\nerror\n-select_streams\nv:0\n-show_entries\nstream=width,height,codec_name,bit_rate,r_frame_rate:"
            "format=duration\n-of\njson\n" +
                (dir() / "in.mp4").string() + "\n");
  // One thread for each step of the thumbnail: its memory is the same on any machine.
  ASSERT_TRUE(render_thumbnail_png(tools, dir() / "in.mp4", 2.5f, 320).ok());
  // Position matters to FFmpeg: -ss before -i seeks in the input instead of decoding everything up
  // to that time. The first -threads applies to the decoder, the second to the encoder.
  EXPECT_EQ(testing::read_file(args_file),
            "-filter_threads\n1\n-threads\n1\n-ss\n2.5\n-i\n" + (dir() / "in.mp4").string() +
                "\n-vframes\n1\n-f\nimage2pipe\n-vcodec\npng\n-threads\n1\n-vf\nscale=320:-1\n-\n");
  ASSERT_TRUE(render_thumbnail_png(tools, dir() / "in.mp4", 1.0f, std::nullopt).ok());
  // Without a width there is no scale filter, so the picture keeps its size. A whole number of
  // seconds is written as "1", not "1.0".
  EXPECT_EQ(testing::read_file(args_file), "-filter_threads\n1\n-threads\n1\n-ss\n1\n-i\n" +
                                               (dir() / "in.mp4").string() +
                                               "\n-vframes\n1\n-f\nimage2pipe\n-vcodec\npng\n-threads\n1\n-\n");
}

TEST_F(Media, ValidateVideoPath) {
  write_file(dir() / "clip.MOV", "");
  write_file(dir() / "clip.txt", "");
  write_file(dir() / "clip.", "");
  fs::create_directories(dir() / "clips");
  // The upper-case extension is accepted, and so is an empty file: the content is not examined
  // here.
  EXPECT_TRUE(validate_video_path(dir() / "clip.MOV").ok());
  EXPECT_EQ(validate_video_path(dir() / "clip.txt").error().text(),
            "不支持的视频格式: txt，支持的格式: mp4, mov, avi, mkv, webm");
  // No extension at all is reported as "unknown", but a name that ends in a dot has an extension
  // that is empty, and the detail is empty too.
  EXPECT_EQ(validate_video_path(dir() / "clips").error().detail, "unknown");
  EXPECT_EQ(validate_video_path(dir() / "clip.").error().detail, "");
  // The extension is fine here, so the missing file is what gets reported.
  auto missing = validate_video_path(dir() / "clip.mp4");
  EXPECT_EQ(missing.error().kind, VideoError::Kind::FileNotFound);
  EXPECT_EQ(missing.error().text(), "视频文件不存在: " + (dir() / "clip.mp4").string());
}

TEST_F(Media, PreparingTheWorkFolderMakesItAndKeepsItsContents) {
  fs::path tmp = dir() / "tmp";
  fs::create_directories(tmp);
  ::setenv("TMPDIR", tmp.c_str(), 1);
  auto first = prepare_work_folder();
  ASSERT_TRUE(first.ok()) << first.error().text();
  // The effective user id in the name keeps users who share one temporary folder apart.
  EXPECT_EQ(*first, tmp / ("pelmora-" + std::to_string(::geteuid())));
  EXPECT_EQ(work_folder_path().value(), *first);
  write_file(*first / "keep.mp4", "kept");
  // The second call finds the folder already there; it must succeed without emptying it.
  auto second = prepare_work_folder();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(testing::read_file(*first / "keep.mp4"), "kept");
}

TEST_F(Media, PreparingTheWorkFolderErrors) {
  fs::path tmp_file = dir() / "tmpfile";
  write_file(tmp_file, "");
  ::setenv("TMPDIR", tmp_file.c_str(), 1);
  // temp_directory_path refuses a file; pointing below a file fails the creation.
  auto io = prepare_work_folder();
  // This error is reached only if FFmpeg was found first, as the last part of this test shows, so
  // a working FFmpeg must be on the search path at this point.
  ASSERT_FALSE(io.ok());
  EXPECT_EQ(io.error().text().rfind("IO 错误: ", 0), 0u) << io.error().text();

  // An empty search path and a working folder without tools leave nothing to find. TMPDIR still
  // names a file, so getting the FFmpeg error shows that the tools are checked before the folder
  // is made.
  fs::path empty_bin = dir() / "bin";
  fs::create_directories(empty_bin);
  ASSERT_EQ(::chdir(dir().c_str()), 0);
  ::setenv("PATH", empty_bin.c_str(), 1);
  auto none = prepare_work_folder();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text(), "FFmpeg 不可用: FFmpeg 不可用: 请确保 FFmpeg 已安装或位于 tools 目录");
}

}  // namespace
}  // namespace pelmora::core::media
