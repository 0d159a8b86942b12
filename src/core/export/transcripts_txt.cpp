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

}  // namespace

std::string render_transcripts_txt(const std::vector<TranscriptExportRow>& rows, const std::string& generated_at) {
  static const std::string kDoubleRule = repeated("═", 55) + "\n";
  static const std::string kRule = repeated("─", 55) + "\n";
  std::size_t size = 512;
  for (const auto& row : rows) size += 400 + row.video_name.size() + row.transcript.size();
  std::string out;
  out.reserve(size);
  out += kDoubleRule;
  out += std::string(20, ' ') + "视频文案提取结果\n";
  out += kDoubleRule;
  out += "\n生成时间: " + generated_at + "\n";
  out += "视频数量: " + std::to_string(rows.size()) + "\n\n";
  std::size_t number = 0;
  for (const auto& row : rows) {
    out += kRule;
    out += "【" + std::to_string(++number) + "】";
    out += row.video_name;
    out += "\n时长: " + row.duration_str + " | 提取时间: " + row.extract_time + "\n";
    out += kRule;
    out += "\n";
    out += row.transcript;
    out += "\n\n";
  }
  return out;
}

Result<void, ExportError> write_transcripts_txt(const std::vector<TranscriptExportRow>& rows,
                                                const std::filesystem::path& path) {
  return write_export_file(path, render_transcripts_txt(rows, local_time_text(now())));
}

}  // namespace pelmora::core::exports
