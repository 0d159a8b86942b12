#pragma once
// word/document.xml of a report, written in one pass. The body is a flat list of
// paragraphs holding one run each, so all markup is fixed and only run texts need
// escaping; a DOM would hold a second copy of every transcript in memory, and the
// writer appends to a buffer the caller owns, so a long report can be written a
// part at a time.
#include <string>
#include <string_view>

namespace pelmora::core::exports {

// How one paragraph and its run look; unset properties are not written.
struct RunLook {
  bool centred = false;
  const char* size = nullptr;    // half-points, for the normal and complex-script size
  bool bold = false;             // bold and complex-script bold
  const char* colour = nullptr;  // RRGGBB
  bool line_breaks = false;      // line feeds become breaks inside the run
};

class DocxDocumentWriter {
 public:
  // Appends to `out`, which the caller may drain between paragraphs.
  explicit DocxDocumentWriter(std::string& out) : out_(out) {}

  // The XML declaration and the opening of the document and its body.
  void open_document();
  // A paragraph with one run: properties in the schema's order (b, bCs, color, sz,
  // szCs), the text kept with its blanks (xml:space="preserve"). Line feeds are
  // dropped, or with `line_breaks` written as <w:br/> between the texts of the
  // lines (a CR before one goes with it); other C0 controls but tab and carriage
  // return, and U+FFFE and U+FFFF, become U+FFFD, since a package holding them
  // opens in no word processor.
  void paragraph(std::string_view text, const RunLook& look);
  // A paragraph without a run.
  void empty_paragraph();
  void close_document();

 private:
  void append_run_text(std::string_view text);
  void append_run_lines(std::string_view text);
  std::string& out_;
};

}  // namespace pelmora::core::exports
