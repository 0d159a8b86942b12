#pragma once
// What the TXT and DOCX exports share: the rows, the report file's write, and the
// export steps around a writer.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/export/export_error.hpp"
#include "core/transcription/video_transcript_item.hpp"
#include "utils/files/file_write.hpp"
#include "utils/result.hpp"

// `export` is a keyword, so the namespace of core/export is `exports`.
namespace pelmora::core::exports {

struct TranscriptExportRow {
  std::string video_name;
  std::string transcript;
  std::string duration_str;
  std::string extract_time;  // local time of the export, "%Y-%m-%d %H:%M:%S"
};

// Items without a transcript are dropped; the local clock is read for each row.
// The names and transcripts move over: a long report is not copied once more.
std::vector<TranscriptExportRow> to_export_rows(std::vector<transcription::VideoTranscriptItem> items);

// Creates the missing folders, then writes the whole report beside the target and
// renames it over the target, so an old report survives a failed write.
Result<void, ExportError> write_export_file(const std::filesystem::path& path, std::string_view bytes);
// The same for a report written in parts as it is made (see replace_file_in_parts).
Result<void, ExportError> write_export_file_in_parts(const std::filesystem::path& path,
                                                     const std::function<Result<void>(const PutBytes& put)>& write);

inline constexpr const char* kNothingToExport = "没有可导出的文案";

using ExportWriter =
    std::function<Result<void, ExportError>(const std::vector<TranscriptExportRow>&, const std::filesystem::path&)>;

// The export steps both commands take: rows, "没有可导出的文案" before anything is
// touched, then the writer. Error: the user's text.
Result<void> export_transcripts(std::vector<transcription::VideoTranscriptItem> items, const std::filesystem::path& path,
                                const ExportWriter& write);

}  // namespace pelmora::core::exports
