/*
 * Checks how the FFmpeg and FFprobe programs are located, which file names count as supported
 * video, and how one line is picked from a program's error output. The lookup tests build a
 * temporary tree, enter its work folder and cut PATH down to one folder, so that tools on the
 * inherited search path cannot answer. Each then places files or scripts and compares what
 * locate_ffmpeg_from returns. The other tests are tables of inputs and results, plus calls of one
 * command through the command table.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "commands/register_all.hpp"
#include "core/media/ffmpeg.hpp"
#include "support/scripts.hpp"
#include "support/temp_home.hpp"

namespace pelmora::core::media {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::write_file;
using testing::write_shell_script;

// A temporary working folder and a search path that holds only `bin`.
class Lookup : public ::testing::Test {
 protected:
  // The working folder and PATH belong to the whole process, so these tests must not share a
  // process with threads that rely on either.
  void SetUp() override {
    // Two levels below "work", so that ../../tools means home/work/tools and stays inside the
    // temporary home.
    work = home.dir() / "work" / "a" / "b";
    bin = home.dir() / "bin";
    fs::create_directories(work);
    fs::create_directories(bin);
    ASSERT_EQ(::chdir(work.c_str()), 0);
    ::setenv("PATH", bin.c_str(), 1);
  }
  void fake_tool(const std::string& name, const std::string& body = "exit 0") { write_shell_script(bin / name, body); }

  TempHome home;
  fs::path work, bin;
};

TEST_F(Lookup, NothingAnywhereFindsNothingAndNeverProbesFfprobe) {
  fake_tool("ffprobe", "touch " + (home.dir() / "ffprobe-ran").string());
  // The folder "exe" is never created: an executable folder that does not exist simply yields no
  // candidates.
  EXPECT_FALSE(locate_ffmpeg_from(home.dir() / "exe").has_value());
  EXPECT_FALSE(fs::exists(home.dir() / "ffprobe-ran"));
}

TEST_F(Lookup, SearchPathFfmpegWithoutFfprobeGuessesTheBareName) {
  fake_tool("ffmpeg");
  // nullopt stands for an unknown executable folder; the working folder and the search path are
  // still tried.
  auto found = locate_ffmpeg_from(std::nullopt);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->ffmpeg, "ffmpeg");
  EXPECT_EQ(found->ffprobe, "ffprobe");
}

TEST_F(Lookup, SearchPathProbeMustExitWithZero) {
  // The script starts but reports failure, which counts the same as not found.
  fake_tool("ffmpeg", "exit 3");
  EXPECT_FALSE(locate_ffmpeg_from(std::nullopt).has_value());
}

TEST_F(Lookup, ExecutableFolderCandidatesComeFirstInTheirOrder) {
  fs::path exe = home.dir() / "exe";
  write_file(exe / "ffmpeg" / "ffmpeg", "");
  write_file(exe / "resources" / "ffmpeg" / "ffmpeg", "");
  write_file(work / "tools" / "ffmpeg" / "ffmpeg", "");
  fake_tool("ffprobe");
  auto found = locate_ffmpeg_from(exe);
  ASSERT_TRUE(found);
  // Three candidates exist at once: resources/ffmpeg wins over ffmpeg beside the executable, and
  // both win over tools in the working folder.
  EXPECT_EQ(found->ffmpeg, exe / "resources" / "ffmpeg" / "ffmpeg");
  // FFprobe is searched on its own: here only the search path has it.
  EXPECT_EQ(found->ffprobe, "ffprobe");

  fs::remove_all(exe / "resources");
  EXPECT_EQ(locate_ffmpeg_from(exe)->ffmpeg, exe / "ffmpeg" / "ffmpeg");
}

TEST_F(Lookup, DevelopmentCandidatesBecomeAbsolute) {
  write_file(work / "tools" / "ffmpeg" / "ffmpeg", "");
  write_file(work / "tools" / "ffprobe", "");
  auto found = locate_ffmpeg_from(home.dir() / "exe");
  ASSERT_TRUE(found);
  // Path comparison is purely textual, so the result must already be absolute, with links
  // resolved.
  EXPECT_EQ(found->ffmpeg, fs::canonical(work / "tools" / "ffmpeg" / "ffmpeg"));
  EXPECT_EQ(found->ffprobe, fs::canonical(work / "tools" / "ffprobe"));
}

TEST_F(Lookup, GrandparentToolsFolderIsSearched) {
  write_file(work / ".." / ".." / "tools" / "ffmpeg" / "ffmpeg", "");
  auto found = locate_ffmpeg_from(std::nullopt);
  ASSERT_TRUE(found);
  // canonical throws on a missing file, so the FFprobe expectation below resolves only the folder
  // and then appends the name.
  EXPECT_EQ(found->ffmpeg, fs::canonical(home.dir() / "work" / "tools" / "ffmpeg" / "ffmpeg"));
  // No FFprobe anywhere: assumed beside FFmpeg.
  EXPECT_EQ(found->ffprobe, fs::canonical(home.dir() / "work" / "tools" / "ffmpeg") / "ffprobe");
}

TEST_F(Lookup, AnEmptyToolsFfmpegFolderIsTakenAndFailsLater) {
  fs::create_directories(work / "tools" / "ffmpeg");
  auto found = locate_ffmpeg_from(std::nullopt);
  ASSERT_TRUE(found);
  // The folder itself matches the candidate tools/ffmpeg, so the lookup checks presence and does
  // not try to run what it finds there.
  EXPECT_EQ(found->ffmpeg, fs::canonical(work / "tools" / "ffmpeg"));
  EXPECT_FALSE(ffmpeg_runs(found->ffmpeg));
}

TEST_F(Lookup, FfmpegRunsOnlyWithExitCodeZero) {
  fake_tool("good", "exit 0");
  fake_tool("bad", "exit 1");
  EXPECT_TRUE(ffmpeg_runs(bin / "good"));
  EXPECT_FALSE(ffmpeg_runs(bin / "bad"));
  // A program that cannot be started gives false, like one that exits with an error.
  EXPECT_FALSE(ffmpeg_runs(bin / "missing"));
}

TEST(SupportedFormat, NamesAreJudgedByTheirLastExtension) {
  // Only the text is judged; none of these files is made. A trailing slash or "/." is ignored,
  // while ".mp4" is a bare name without an extension.
  struct Case {
    const char* path;
    bool supported;
  } cases[] = {
      {"A.MP4", true},
      {"dir/archive.tar.webm", true},
      {"/videos/clip.mkv/", true},
      {"clip.mov/.", true},
      {"x.Avi", true},
      {"movie.mp4.txt", false},
      {"mp4", false},
      {".mp4", false},
      {"clip.", false},
      {"clip", false},
      {"..", false},
      {"/", false},
      {"", false},
      {"dir/..", false},
      {"name.m\xff", false},
      // The Kelvin sign lower-cases to k.
      {"clip.m\xe2\x84\xaav", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_supported_video_format(c.path), c.supported) << c.path;
}

TEST(SupportedFormat, CommandAnswersAtOnceAndRejectsAMissingPath) {
  const auto& table = commands::command_table();
  for (auto [args, expected] : {std::pair{R"({"path":"C.WEBM"})", "true"}, std::pair{R"({"path":"c.txt"})", "false"}}) {
    std::optional<ipc::Answer> answer;
    table.invoke({.command = "is_supported_format",
                  .args = Json::parse(args),
                  .respond = [&](ipc::Answer a) { answer = std::move(a); }},
                 nullptr);
    ASSERT_TRUE(answer && answer->ok());  // answered on this thread
    EXPECT_EQ(dump_json(**answer), expected);
  }
  std::optional<ipc::Answer> answer;
  // The path is present but is a number, so the command answers with an argument error. Only the
  // start of the message is fixed.
  table.invoke({.command = "is_supported_format",
                .args = Json::parse(R"({"path":3})"),
                .respond = [&](ipc::Answer a) { answer = std::move(a); }},
               nullptr);
  ASSERT_TRUE(answer && !answer->ok());
  EXPECT_EQ(answer->error().rfind("invalid args `path` for command `is_supported_format`: ", 0), 0u) << answer->error();
}

TEST(LastErrorLine, TakesTheLastLineOfStandardError) {
  // A carriage return is dropped only before a newline, so "bare\r" keeps its own. Empty output
  // gives the fixed text for an unknown error, but a blank last line stays blank.
  struct Case {
    std::string err;
    std::string line;
  } cases[] = {
      {"", "未知错误"},          {"one\ntwo\n", "two"},
      {"one\r\ntwo\r\n", "two"}, {"one\ntwo", "two"},
      {"one\n\n", ""},           {"\n", ""},
      {"bare\r", "bare\r"},      {"bad \xff byte\n", "bad \xef\xbf\xbd byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(last_error_line(c.err), c.line) << c.err;
}

}  // namespace
}  // namespace pelmora::core::media
