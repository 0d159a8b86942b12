#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "core/export/transcripts_docx.hpp"
#include "core/export/transcripts_txt.hpp"
#include "support/temp_home.hpp"

namespace pelmora::core::exports {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

// Files may grow to `bytes` only while it lives; a longer write fails with EFBIG
// instead of a signal.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lowered = old_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

// Text that deflate cannot shrink much, so the DOCX is as large as the report.
std::string noisy_text(std::size_t length, std::uint32_t seed) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    seed = seed * 1664525u + 1013904223u;
    text += static_cast<char>('a' + (seed >> 24) % 26);
  }
  return text;
}

TEST(ExportWrite, AWriteFailingMidwayKeepsTheOldReportAndLeavesNoTemporary) {
  TempHome home;
  const fs::path folder = home.dir() / "reports";
  std::vector<TranscriptExportRow> rows;
  for (std::uint32_t i = 0; i < 40; ++i) rows.push_back({"v.mp4", noisy_text(2000, i), "00:01", "t"});

  using Writer = Result<void, ExportError> (*)(const std::vector<TranscriptExportRow>&, const fs::path&);
  for (Writer write : {Writer(write_transcripts_txt), Writer(write_transcripts_docx)}) {
    testing::write_file(folder / "report", "the old report");
    Result<void, ExportError> written;
    {
      FileSizeLimit limit(16 * 1024);
      written = write(rows, folder / "report");
    }
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().text(), "IO 错误: File too large");
    EXPECT_EQ(testing::read_file(folder / "report"), "the old report");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"report"});

    ASSERT_TRUE(write(rows, folder / "report").ok());  // without the limit it goes through
    EXPECT_GT(fs::file_size(folder / "report"), 16u * 1024);
  }
}

// The TXT report goes to the file in parts as it is made: rows shorter, as long as and
// far longer than its buffer reach the file whole and in order, byte for byte the report.
TEST(ExportWrite, LongRowsReachTheTxtReportWholeAndInOrder) {
  TempHome home;
  std::vector<TranscriptExportRow> rows;
  std::uint32_t seed = 1;
  for (std::size_t length : {65535u, 65536u, 1u, 200000u, 3u * 65536u + 7u, 300u})
    rows.push_back({"视频" + std::to_string(seed) + ".mp4", noisy_text(length, seed++), "01:02", "2026-03-01 12:05:06"});
  const fs::path path = home.dir() / "report.txt";
  ASSERT_TRUE(write_transcripts_txt(rows, path).ok());
  const std::string written = testing::read_file(path);

  auto times = [](const char* piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  const std::string double_rule = times("═", 55) + "\n", rule = times("─", 55) + "\n";
  const auto generated = written.find("生成时间: ");
  ASSERT_NE(generated, std::string::npos);
  const auto generated_end = written.find('\n', generated);
  std::string expected = double_rule + std::string(20, ' ') + "视频文案提取结果\n" + double_rule + "\n" +
                         written.substr(generated, generated_end - generated) + "\n视频数量: 6\n\n";
  for (std::size_t i = 0; i < rows.size(); ++i)
    expected += rule + "【" + std::to_string(i + 1) + "】" + rows[i].video_name + "\n时长: 01:02 | 提取时间: " +
                rows[i].extract_time + "\n" + rule + "\n" + rows[i].transcript + "\n\n";
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected) << "the written report differs from the rows";
  const std::string generated_at = written.substr(generated + 14, generated_end - generated - 14);
  EXPECT_TRUE(written == render_transcripts_txt(rows, generated_at)) << "the file differs from the rendered report";
}

}  // namespace
}  // namespace pelmora::core::exports
