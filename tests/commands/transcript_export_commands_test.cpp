/*
 * Checks the export of video transcripts to a text report and a DOCX document. export_with builds
 * the arguments from raw JSON and calls the command inside the test process, and the tests read
 * the written file back. A fixed clock and time zone make the times in the reports predictable,
 * except in the last test, which runs the executable. Much of the code is about what must not
 * happen: no folder, file or temporary file may appear when an export is refused.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "commands/register_all.hpp"
#include "support/call_command.hpp"
#include "support/docx_reader.hpp"
#include "support/manual_clock.hpp"
#include "support/run_pelmora.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "utils/json/json_parse.hpp"
#include "utils/system/clock.hpp"

namespace pelmora::commands {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;

// Tests that loop over this hold both formats to the same refusals and the same error texts.
const char* const kCommands[] = {"export_transcripts_to_txt", "export_transcripts_to_docx"};

// The payload goes through the same parse as a page's call, so a key given twice stays twice.
ipc::Answer export_with(const std::string& command, const std::string& videos_json, const fs::path& output) {
  // The path is written as a JSON string so that special characters in it are escaped, while the
  // videos go in as they stand. If the result does not parse, the test itself is wrong, and the
  // exception fails it.
  auto parsed =
      parse_json(R"({"videos":)" + videos_json + R"(,"outputPath":)" + dump_json(Json(output.string())) + "}");
  if (!parsed) throw std::runtime_error(parsed.error());
  return testing::call_command(command_table(), command, std::move(*parsed));
}

// Local time 2026-03-01 12:05:06 in a zone eight hours east of UTC, without a tz database.
class TranscriptExport : public ::testing::Test {
 protected:
  // In a TZ value the sign is the reverse of the usual one: -8 means eight hours ahead of UTC, so
  // 04:05:06 UTC becomes 12:05:06. tzset makes the C library read the changed variable.
  void SetUp() override {
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
  }
  // Runs before the fixture's members are destroyed, so the default clock is back in place before
  // the manual one goes away.
  void TearDown() override { install_clock(Clock{}); }

  TempHome home;
  testing::ManualClock clock{testing::utc_time(2026, 3, 1, 4, 5, 6)};
};

// Four of the six rows are exported. v2 and v6 have no transcript and drop out; an error alone
// does not exclude a row, as v5 shows. v4 gives its fields as an array in order, and the unknown
// key x in v5 is ignored.
constexpr const char* kMixed = R"([
  {"video_id":"v1","video_name":"开箱视频.mp4","transcript":"第一行\n第二行","error":null,"duration_ms":65000},
  {"video_id":"v2","video_name":"失败.mp4","transcript":null,"error":"转写失败: x","duration_ms":0},
  {"video_id":"v3","video_name":"无声.mov","transcript":"","duration_ms":59999},
  ["v4","长视频.mkv","以换行结尾\n",null,3725000],
  {"video_id":"v5","video_name":"both.webm","transcript":"有文案也有错误","error":"警告","duration_ms":360000000,"x":1},
  {"video_id":"v6","video_name":"absent.mp4","duration_ms":5}
])";

// Pins what must not be tidied up: spaces around the name, markup characters, leading blanks and a
// CRLF in the transcript. The duration is one millisecond short of an hour.
constexpr const char* kOneRow =
    R"([{"video_id":"v","video_name":"  spaced & <odd> name.mp4","transcript":"  leading blanks\r\nkept as they are",
        "duration_ms":3599999}])";

TEST_F(TranscriptExport, TxtMatchesTheGoldenReportsByteForByte) {
  const struct {
    const char* videos;
    const char* golden;
  } cases[] = {{kMixed, "mixed.txt"}, {kOneRow, "one_row.txt"}};
  for (const auto& c : cases) {
    // The folders do not exist for the first case, so the export has to create them; the second
    // case finds them in place.
    const fs::path output = home.dir() / "new" / "folders" / c.golden;
    auto answer = export_with("export_transcripts_to_txt", c.videos, output);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, Json(output.string()));
    EXPECT_EQ(read_file(output), read_file(fs::path(PELMORA_FIXTURES_DIR) / "transcripts" / c.golden)) << c.golden;
  }
}

TEST_F(TranscriptExport, DocxCarriesTheSameRowsAsTheTxt) {
  const fs::path output = home.dir() / "report.docx";
  auto answer = export_with("export_transcripts_to_docx", kMixed, output);
  ASSERT_TRUE(answer.ok()) << answer.error();
  auto paragraphs = testing::docx_paragraphs(output);
  // Five paragraphs come before the first row, and each row takes seven, except that the last one
  // ends with its transcript as its fourth. That makes 5 + 7 * 3 + 4 = 30, the same as 7 * 4 + 2.
  ASSERT_EQ(paragraphs.size(), 7u * 4 + 2);
  EXPECT_EQ(paragraphs[1].text, "生成时间: 2026-03-01 12:05:06");
  EXPECT_EQ(paragraphs[3].text, "共 4 个视频");
  // The numbers run over the exported rows only, so v3 is number 2 although it is third in the
  // input.
  const char* headings[] = {"1. 开箱视频.mp4", "2. 无声.mov", "3. 长视频.mkv", "4. both.webm"};
  // Milliseconds are cut off, not rounded: 59999 gives 00:59. Hours appear only when there are
  // some: 3725000 ms is 1 h, 2 min and 5 s. They are not wrapped into days, so 360000000 ms gives
  // 100 hours.
  const char* details[] = {"01:05", "00:59", "01:02:05", "100:00:00"};
  // The TXT's lines are the DOCX's breaks (a line feed as the reader gives it back).
  const char* transcripts[] = {"第一行\n第二行", "", "以换行结尾\n", "有文案也有错误"};
  for (std::size_t row = 0; row < 4; ++row) {
    // Rows start at paragraphs 5, 12, 19 and 26, each with its heading, then the details, and the
    // transcript three after the heading.
    const std::size_t first = 5 + 7 * row;
    EXPECT_EQ(paragraphs[first].text, headings[row]);
    EXPECT_EQ(paragraphs[first + 1].text, std::string("时长: ") + details[row] + " | 提取时间: 2026-03-01 12:05:06");
    EXPECT_TRUE(paragraphs[first + 3].has_run);
    EXPECT_EQ(paragraphs[first + 3].text, transcripts[row]);
  }
}

// Each bad argument is refused before anything is created.
TEST_F(TranscriptExport, RefusedArgumentsCreateNothing) {
  // Three valid fields, so that whatever a case appends is the only thing wrong with its row.
  const std::string row = R"("video_id":"v","video_name":"n","transcript":"t")";
  const struct {
    std::string videos;
    // The number cases stand at the edges of u64: 1.0 is refused although it is whole, and
    // 18446744073709551616 is one more than u64 can hold, so it arrives as a floating point
    // number.
    std::string error;  // after the command's argument prefix
  } cases[] = {
      {"[{" + row + R"(,"duration_ms":1.0}])", "invalid type: floating point `1.0`, expected u64"},
      {"[{" + row + R"(,"duration_ms":-1}])", "invalid value: integer `-1`, expected u64"},
      {"[{" + row + R"(,"duration_ms":18446744073709551616}])", "invalid type: floating point"},
      {R"([{"video_id":"v","transcript":"t","duration_ms":1}])", "missing field `video_name`"},
      {R"([{"video_id":"v","video_name":"n","transcript":"t"}])", "missing field `duration_ms`"},
      {"[{" + row + R"(,"duration_ms":1,"duration_ms":2}])", "duplicate field `duration_ms`"},
      {R"([{"video_id":"v","video_name":"n","transcript":"a","transcript":"b","duration_ms":1}])",
       "duplicate field `transcript`"},
      {R"([["v","n","t",null]])", "invalid length 4, expected struct VideoTranscriptItem with 5 elements"},
      {R"([["v","n","t",null,1,2]])", "invalid length 6, expected struct VideoTranscriptItem with 5 elements"},
      {"[{" + row + R"(,"duration_ms":"1"}])", "invalid type: string \"1\", expected u64"},
      {R"([{"video_id":"v","video_name":"n","transcript":7,"duration_ms":1}])", "invalid type: integer `7`"},
      {R"({"video_id":"v"})", "invalid type: map, expected a sequence"},
  };
  for (const char* command : kCommands) {
    for (const auto& c : cases) {
      // The parent folder does not exist yet, so its absence after the call shows that nothing was
      // created on the way to the refusal.
      const fs::path output = home.dir() / "out" / "report";
      auto answer = export_with(command, c.videos, output);
      ASSERT_FALSE(answer.ok()) << c.videos;
      const std::string prefix = std::string("invalid args `videos` for command `") + command + "`: ";
      EXPECT_EQ(answer.error().rfind(prefix + c.error, 0), 0u) << answer.error();
      EXPECT_FALSE(fs::exists(home.dir() / "out")) << c.videos;
    }
  }
}

TEST_F(TranscriptExport, NothingToExportTouchesNothing) {
  for (const char* command : kCommands) {
    // These arguments decode without error, in object and in array form, but no row has a
    // transcript. The command refuses them with its own text instead of writing an empty report.
    for (const char* videos : {"[]", R"([{"video_id":"v","video_name":"n","duration_ms":1},
                                        ["w","m",null,"失败",0]])"}) {
      auto answer = export_with(command, videos, home.dir() / "out" / "report");
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error(), "没有可导出的文案");
      EXPECT_FALSE(fs::exists(home.dir() / "out"));
    }
  }
}

TEST_F(TranscriptExport, ReplacesAnExistingFileAndRefusesAFolderOrAnEmptyPath) {
  const std::string one = R"([{"video_id":"v","video_name":"n","transcript":"t","duration_ms":1}])";
  for (const char* command : kCommands) {
    const fs::path output = home.dir() / (std::string(command) + ".out");
    // The old file is much longer than the new report, so writing over it without cutting it off
    // would leave the size at 100000 bytes.
    testing::write_file(output, std::string(100'000, 'x'));
    ASSERT_TRUE(export_with(command, one, output).ok());
    EXPECT_LT(fs::file_size(output), 100'000u);
    // Looks only at the first byte, since the new content may well have an x further on.
    EXPECT_NE(read_file(output).find('x'), 0u);

    // The folder is not empty, and what is in it must still be there after the refusal.
    fs::create_directories(home.dir() / "folder" / "inside");
    auto folder = export_with(command, one, home.dir() / "folder");
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), "IO 错误: Is a directory");
    EXPECT_TRUE(fs::exists(home.dir() / "folder" / "inside"));

    auto empty = export_with(command, one, "");
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error(), "IO 错误: No such file or directory");
  }
  // No temporary file is left anywhere.
  for (const auto& entry : fs::recursive_directory_iterator(home.dir()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST_F(TranscriptExport, AMissingOutputPathIsAnArgumentError) {
  // Calls the command directly, because export_with would add an outputPath.
  auto answer =
      testing::call_command("export_transcripts_to_txt",
                            R"({"videos":[{"video_id":"v","video_name":"n","transcript":"t","duration_ms":1}]})");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(),
            "invalid args `outputPath` for command `export_transcripts_to_txt`: command export_transcripts_to_txt "
            "missing required key outputPath");
}

TEST_F(TranscriptExport, BothExportsThroughTheExecutable) {
  const std::string videos = R"([{"video_id":"v","video_name":"a.mp4","transcript":"文案","duration_ms":65000}])";
  const fs::path txt = home.dir() / "out" / "r.txt";
  auto run = testing::invoke_pelmora("export_transcripts_to_txt", R"({"videos":)" + videos + R"(,"outputPath":)" +
                                                                      dump_json(Json(txt.string())) + "}");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, dump_json(Json(txt.string())) + "\n");
  const std::string report = read_file(txt);
  // The comparison stops before the time: the manual clock exists only in the test process, and
  // the executable uses the real one.
  EXPECT_NE(report.find("【1】a.mp4\n时长: 01:05 | 提取时间: "), std::string::npos) << report;
  EXPECT_NE(report.find("\n\n文案\n\n"), std::string::npos) << report;

  const fs::path docx = home.dir() / "out" / "r.docx";
  run = testing::invoke_pelmora("export_transcripts_to_docx",
                                R"({"videos":)" + videos + R"(,"outputPath":)" + dump_json(Json(docx.string())) + "}");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto paragraphs = testing::docx_paragraphs(docx);
  // One row makes 7 * 1 + 2 = 9 paragraphs, and its transcript is the last, at 5 + 3 = 8.
  ASSERT_EQ(paragraphs.size(), 9u);
  EXPECT_EQ(paragraphs[8].text, "文案");

  run = testing::invoke_pelmora("export_transcripts_to_docx", R"({"videos":[],"outputPath":"x.docx"})");
  EXPECT_EQ(run.exit_code, 1);
  // An error is printed as plain text with a line feed, whereas a result is printed as JSON.
  EXPECT_EQ(run.err, "没有可导出的文案\n");
}

}  // namespace
}  // namespace pelmora::commands
