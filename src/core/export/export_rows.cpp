/*
 * Turns transcript items into export rows and gets the written result onto disk.
 * export_transcripts builds the rows and leaves the format to the `write` callback; the two file
 * functions make the folder, replace the file and report failures as Io errors.
 */
#include "core/export/export_rows.hpp"

#include <system_error>

#include "core/media/media_texts.hpp"
#include "utils/system/clock.hpp"

namespace pelmora::core::exports {
namespace fs = std::filesystem;

std::vector<TranscriptExportRow> to_export_rows(std::vector<transcription::VideoTranscriptItem> items) {
  std::vector<TranscriptExportRow> rows;
  rows.reserve(items.size());
  for (transcription::VideoTranscriptItem& item : items) {
    // Items without a transcript are left out, so there may be fewer rows than items.
    if (!item.transcript) continue;
    rows.push_back({std::move(item.video_name), std::move(*item.transcript), media::format_duration(item.duration_ms),
                    local_time_text(now())});
  }
  return rows;
}

Result<void, ExportError> write_export_file(const fs::path& path, std::string_view bytes) {
  return write_export_file_in_parts(path, [bytes](const PutBytes& put) { return put(bytes); });
}

Result<void, ExportError> write_export_file_in_parts(const fs::path& path,
                                                     const std::function<Result<void>(const PutBytes& put)>& write) {
  // A bare file name such as "report.docx" has no parent, so there is no folder to make.
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return err(ExportError::io(ec.message()));
  }
  if (auto written = replace_file_in_parts(path, write); !written) return err(ExportError::io(written.error()));
  return {};
}

Result<void> export_transcripts(std::vector<transcription::VideoTranscriptItem> items, const fs::path& path,
                                const ExportWriter& write) {
  auto rows = to_export_rows(std::move(items));
  // Decided before `write` is called, so with no rows a file already at `path` stays untouched.
  if (rows.empty()) return err(kNothingToExport);
  if (auto written = write(rows, path); !written) return err(written.error().text());
  return {};
}

}  // namespace pelmora::core::exports
