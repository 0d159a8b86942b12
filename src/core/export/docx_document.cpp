/*
 * Writes the document markup straight into the caller's buffer, so calls must come in document
 * order: open_document, the paragraphs, close_document. A run text passes through append_run_text,
 * which makes it valid UTF-8, and then append_escaped, which makes it fit for XML. With line
 * breaks asked for, append_run_lines first cuts the text and sends each line down that same path.
 */
#include "core/export/docx_document.hpp"

#include "utils/text/utf8.hpp"

namespace pelmora::core::exports {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Bytes that start something other than a plain copy: markup characters, controls,
// and 0xEF, the lead byte of U+FFFE and U+FFFF.
bool is_special(unsigned char c) { return c < 0x20 || c == '&' || c == '<' || c == '>' || c == 0xEF; }

// Expects 0xEF at `i`. U+FFFE is EF BF BE and U+FFFF is EF BF BF, so the two bytes after it
// decide; the length test keeps both reads inside the text.
bool is_non_character_at(std::string_view text, std::size_t i) {
  return i + 2 < text.size() && text[i + 1] == '\xBF' && (text[i + 2] == '\xBE' || text[i + 2] == '\xBF');
}

// Appends valid UTF-8 `text` escaped and cleaned as a run text.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;  // start of the run of bytes copied as they are
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!is_special(c)) continue;
    std::string_view replacement;
    std::size_t width = 1;
    if (c == '&' || c == '<' || c == '>') {
      replacement = c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;";
    } else if (c == 0xEF) {
      // Many ordinary characters share this lead byte, such as U+FF01 (EF BC 81); they stay in the
      // plain run.
      if (!is_non_character_at(text, i)) continue;
      replacement = kReplacement;
      width = 3;
    } else if (c == '\t' || c == '\r') {
      continue;
    } else if (c != '\n') {
      // A line feed skips this branch and keeps the empty replacement, so it is dropped: "a\nb"
      // becomes "ab".
      replacement = kReplacement;
    }
    out.append(text, plain, i - plain);
    out += replacement;
    // The loop's own step adds the last 1. A non-character at 4 moves `i` to 6 and `plain` to 7,
    // the first byte after it.
    i += width - 1;
    plain = i + 1;
  }
  out.append(text, plain, text.size() - plain);
}

}  // namespace

void DocxDocumentWriter::open_document() {
  out_ += R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
          R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
}

void DocxDocumentWriter::paragraph(std::string_view text, const RunLook& look) {
  out_ += "<w:p>";
  if (look.centred) out_ += R"(<w:pPr><w:jc w:val="center"/></w:pPr>)";
  out_ += "<w:r>";
  // An empty w:rPr is never written. Colour and size go into their attributes as given, without
  // escaping.
  if (look.bold || look.colour || look.size) {
    out_ += "<w:rPr>";
    if (look.bold) out_ += "<w:b/><w:bCs/>";
    if (look.colour) {
      out_ += R"(<w:color w:val=")";
      out_ += look.colour;
      out_ += R"("/>)";
    }
    if (look.size) {
      out_ += R"(<w:sz w:val=")";
      out_ += look.size;
      out_ += R"("/><w:szCs w:val=")";
      out_ += look.size;
      out_ += R"("/>)";
    }
    out_ += "</w:rPr>";
  }
  out_ += R"(<w:t xml:space="preserve">)";
  if (look.line_breaks)
    append_run_lines(text);
  else
    append_run_text(text);
  out_ += "</w:t></w:r></w:p>";
}

void DocxDocumentWriter::empty_paragraph() { out_ += "<w:p/>"; }

void DocxDocumentWriter::close_document() { out_ += "</w:body></w:document>"; }

void DocxDocumentWriter::append_run_text(std::string_view text) {
  // append_escaped needs valid UTF-8; only malformed text takes the detour through a repaired
  // form.
  if (is_valid_utf8(text))
    append_escaped(out_, text);
  else
    append_escaped(out_, utf8_lossy(text));
}

void DocxDocumentWriter::append_run_lines(std::string_view text) {
  // "a\r\nb" gives "a", a break and "b"; a final line feed gives a break followed by an empty
  // text. A CR that is not right before a line feed stays.
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    append_run_text(line);
    if (end == std::string_view::npos) return;
    // Closes the current w:t and opens the next, relying on paragraph() to open the first and
    // close the last.
    out_ += R"(</w:t><w:br/><w:t xml:space="preserve">)";
    start = end + 1;
  }
}

}  // namespace pelmora::core::exports
