/*
 * Picks a reader by the file's extension and returns the text it finds. Failures from the readers,
 * unknown kinds and over-long texts all leave extract_document_text as DocumentParse errors.
 */
#include "ai/knowledge/document_text.hpp"

#include "ai/knowledge/document_file_name.hpp"
#include "ai/knowledge/document_limits.hpp"
#include "ai/knowledge/docx_text.hpp"
#include "ai/knowledge/pdf_text.hpp"
#include "utils/files/file_read.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::ai {
namespace {

// The whole file as UTF-8 text; a byte-order mark stays, an empty file is empty text.
Result<std::string> txt_text(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path, kMaxDocumentTextBytes);
  if (!bytes) return err("读取 TXT 文件失败: " + bytes.error());
  if (!is_valid_utf8(*bytes)) return err(std::string("读取 TXT 文件失败: ") + kNotUtf8Text);
  return std::move(*bytes);
}

// Compares exactly, which works because document_extension has lower-cased the extension. A file
// without one reaches the last line, and its message ends after the colon.
Result<std::string> text_by_kind(const std::filesystem::path& path, const std::string& extension) {
  if (extension == "docx") return docx_text(path);
  if (extension == "txt") return txt_text(path);
  if (extension == "doc") return err(std::string("不支持旧版 .doc 格式，请转换为 .docx"));
  if (extension == "pdf") return pdf_text(path);
  return err("不支持的文档格式: " + extension);
}

}  // namespace

Result<std::string, KnowledgeBaseError> extract_document_text(const std::filesystem::path& path) {
  auto text = text_by_kind(path, document_extension(path));
  if (!text) return err(KnowledgeBaseError::document_parse(std::move(text).error()));
  // Needed for DOCX, whose XML may be 64 MiB while the text may be only 8 MiB. A text of exactly
  // the limit passes.
  if (text->size() > kMaxDocumentTextBytes) return err(KnowledgeBaseError::document_parse(text_too_long_text()));
  return std::move(*text);
}

}  // namespace pelmora::ai
