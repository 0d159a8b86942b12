#pragma once
// The Word (DOCX) transcript report: a title, the time, the count, then per row a
// heading, the details and the transcript, rows parted by a centred rule.
#include <filesystem>
#include <string>
#include <vector>

#include "core/media/export_rows.hpp"

namespace pelmora::core::media {

// word/document.xml for the rows: 7 paragraphs a row plus 2; `generated_at` is the local time text.
std::string render_docx_document_xml(const std::vector<TranscriptExportRow>& rows, const std::string& generated_at);

// Renders with the local time now, packages in memory, then writes the file (see write_export_file).
Result<void, ExportError> write_transcripts_docx(const std::vector<TranscriptExportRow>& rows,
                                                 const std::filesystem::path& path);

}  // namespace pelmora::core::media
