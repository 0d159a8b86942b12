/*
 * Turns the export rows into the XML of a Word document, cut into parts that are made on request.
 * The whole-text render and the packaged file draw on the same part function, so for the same rows
 * and time text they carry the same content. For a file, control runs from the clock to the parts,
 * the package in memory and then the write, so a packaging failure returns before the target is
 * touched.
 */
#include "core/export/transcripts_docx.hpp"

#include "core/export/docx_document.hpp"
#include "core/export/docx_package.hpp"
#include "utils/system/clock.hpp"

namespace pelmora::core::exports {
namespace {

constexpr RunLook kTitle{true, "48", true, nullptr, false};
constexpr RunLook kGenerated{true, "20", false, "666666", false};
constexpr RunLook kCount{false, "22", false, nullptr, false};
constexpr RunLook kHeading{false, "28", true, nullptr, false};
constexpr RunLook kDetails{false, "18", false, "888888", false};
constexpr RunLook kTranscript{false, "22", false, nullptr, true};
constexpr RunLook kSeparator{true, nullptr, false, "CCCCCC", false};

const std::string& separator_rule() {
  // Built on first use and shared afterwards: 50 characters of three UTF-8 bytes each, 150 bytes
  // in all.
  static const std::string rule = [] {
    std::string text;
    for (int i = 0; i < 50; ++i) text += "─";
    return text;
  }();
  return rule;
}

}  // namespace

ZipParts docx_document_parts(const std::vector<TranscriptExportRow>& rows, const std::string& generated_at) {
  // Part 0 the head, part i + 1 row i (with the rule that parts it from the next), the last the tail.
  auto append = [&rows, &generated_at](std::size_t part, std::string& out) {
    // Each part gets a new writer, so nothing a writer holds passes to the next part: the document
    // opened in part 0 is closed by another writer in the last one.
    DocxDocumentWriter doc(out);
    if (part == 0) {
      doc.open_document();
      doc.paragraph("视频文案提取结果", kTitle);
      doc.paragraph("生成时间: " + generated_at, kGenerated);
      doc.empty_paragraph();
      doc.paragraph("共 " + std::to_string(rows.size()) + " 个视频", kCount);
      doc.empty_paragraph();
      return;
    }
    if (part == rows.size() + 1) {
      doc.close_document();
      return;
    }
    const std::size_t i = part - 1;
    const TranscriptExportRow& row = rows[i];
    doc.paragraph(std::to_string(i + 1) + ". " + row.video_name, kHeading);
    doc.paragraph("时长: " + row.duration_str + " | 提取时间: " + row.extract_time, kDetails);
    doc.empty_paragraph();
    doc.paragraph(row.transcript, kTranscript);
    // The last row has no rule after it. Three rows give 5 head paragraphs, then 7, 7 and 4, which
    // is 23, or 7 * 3 + 2.
    if (i + 1 < rows.size()) {
      doc.empty_paragraph();
      doc.paragraph(separator_rule(), kSeparator);
      doc.empty_paragraph();
    }
  };
  // The head and the tail add two, so no rows still give parts 0 and 1, a complete document.
  return ZipParts{rows.size() + 2, append};
}

std::string render_docx_document_xml(const std::vector<TranscriptExportRow>& rows, const std::string& generated_at) {
  std::string xml;
  ZipParts parts = docx_document_parts(rows, generated_at);
  for (std::size_t i = 0; i < parts.count; ++i) parts.append(i, xml);
  return xml;
}

Result<void, ExportError> write_transcripts_docx(const std::vector<TranscriptExportRow>& rows,
                                                 const std::filesystem::path& path) {
  // A named local, because the parts hold a reference to it while the package is made.
  const std::string generated_at = local_time_text(now());
  PELMORA_TRY(std::string package, package_docx(docx_document_parts(rows, generated_at)));
  return write_export_file(path, package);
}

}  // namespace pelmora::core::exports
