/*
 * Lays out the transcript report as plain text and passes it on in chunks through a callback. One
 * layout function serves both uses: the render collects the chunks in a string, the file export
 * hands them to the part-wise write. The layout does not check for errors between pieces; the
 * buffer remembers the first failure and gives it back at the end.
 */
#include "core/export/transcripts_txt.hpp"

#include "utils/system/clock.hpp"

namespace pelmora::core::exports {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The report's pieces gathered in one buffer, reused, that is handed on whenever it
// fills; a piece larger than the buffer goes on by itself. After a failure of `put`
// nothing more is handed on.
class ReportBuffer {
 public:
  static constexpr std::size_t kSize = 64 * 1024;

  explicit ReportBuffer(const PutBytes& put) : put_(put) { buffer_.reserve(kSize); }

  ReportBuffer& operator<<(std::string_view piece) {
    // The buffer goes out before the piece so that the order holds. With 60000 bytes held and a
    // piece of 6000, 66000 is over 65536: the 60000 are handed on and the 6000 start the buffer
    // anew.
    if (buffer_.size() + piece.size() > kSize) {
      hand_on(buffer_);
      buffer_.clear();
    }
    // The buffer is empty here: with any byte held, a piece of this size would have passed the
    // limit above.
    if (piece.size() >= kSize)
      hand_on(piece);
    else
      buffer_ += piece;
    return *this;
  }

  // Must be the last call: it hands on the remainder, which no other step would do, and moves the
  // result out.
  Result<void> finish() {
    hand_on(buffer_);
    buffer_.clear();
    return std::move(result_);
  }

 private:
  void hand_on(std::string_view bytes) {
    // The view may point into the buffer, which is cleared right after, so `put` has to use the
    // bytes before it returns.
    if (result_ && !bytes.empty()) result_ = put_(bytes);
  }

  // A reference, so the callback has to outlive the buffer.
  const PutBytes& put_;
  std::string buffer_;
  Result<void> result_;
};

Result<void> put_transcripts_txt(const std::vector<TranscriptExportRow>& rows, const std::string& generated_at,
                                 const PutBytes& put) {
  static const std::string kDoubleRule = repeated("═", 55) + "\n";
  static const std::string kRule = repeated("─", 55) + "\n";
  static const std::string kTitleIndent(20, ' ');
  ReportBuffer out(put);
  out << kDoubleRule << kTitleIndent << "视频文案提取结果\n" << kDoubleRule;
  out << "\n生成时间: " << generated_at << "\n";
  out << "视频数量: " << std::to_string(rows.size()) << "\n\n";
  std::size_t number = 0;
  for (const auto& row : rows) {
    out << kRule << "【" << std::to_string(++number) << "】" << row.video_name;
    out << "\n时长: " << row.duration_str << " | 提取时间: " << row.extract_time << "\n";
    out << kRule << "\n" << row.transcript << "\n\n";
  }
  return out.finish();
}

}  // namespace

std::string render_transcripts_txt(const std::vector<TranscriptExportRow>& rows, const std::string& generated_at) {
  // The callback below cannot report a failure, so the result is dropped.
  std::string report;
  (void)put_transcripts_txt(rows, generated_at, [&report](std::string_view part) -> Result<void> {
    report += part;
    return {};
  });
  return report;
}

Result<void, ExportError> write_transcripts_txt(const std::vector<TranscriptExportRow>& rows,
                                                const std::filesystem::path& path) {
  const std::string generated_at = local_time_text(now());
  return write_export_file_in_parts(
      path, [&](const PutBytes& put) { return put_transcripts_txt(rows, generated_at, put); });
}

}  // namespace pelmora::core::exports
