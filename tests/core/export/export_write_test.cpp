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

}  // namespace
}  // namespace pelmora::core::exports
