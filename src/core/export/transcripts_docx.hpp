#pragma once
// The Word (DOCX) transcript report: a title, the time, the count, then per row a
// heading, the details and the transcript, rows parted by a centred rule.
#include <filesystem>
#include <string>
#include <vector>

#include "core/export/export_rows.hpp"
#include "core/export/zip_in_memory.hpp"

namespace pelmora::core::exports {

// word/document.xml for the rows: 7 paragraphs a row plus 2; `generated_at` is the local time text.
// In parts (the head, one per row, the tail), which refer to `rows` and `generated_at`.
ZipParts docx_document_parts(const std::vector<TranscriptExportRow>& rows, const std::string& generated_at);
// The same, whole.
std::string render_docx_document_xml(const std::vector<TranscriptExportRow>& rows, const std::string& generated_at);

// Renders with the local time now a part at a time into the package, made in
// memory, then writes the file (see write_export_file).
Result<void, ExportError> write_transcripts_docx(const std::vector<TranscriptExportRow>& rows,
                                                 const std::filesystem::path& path);

}  // namespace pelmora::core::exports
