#pragma once
// The plain-text transcript report: UTF-8 without a byte-order mark, LF line ends.
#include <filesystem>
#include <string>
#include <vector>

#include "core/export/export_rows.hpp"

namespace pelmora::core::exports {

// The whole report; `generated_at` is the header's local time text.
std::string render_transcripts_txt(const std::vector<TranscriptExportRow>& rows, const std::string& generated_at);

// The report with the local time now, written as it is made: its rows go through
// one reused buffer into the file (see write_export_file_in_parts).
Result<void, ExportError> write_transcripts_txt(const std::vector<TranscriptExportRow>& rows,
                                                const std::filesystem::path& path);

}  // namespace pelmora::core::exports
