#pragma once
// A document file's text, chosen by the file's extension: TXT as UTF-8, DOCX by
// its text runs, PDF through the PDF reader; old .doc files and other kinds are
// refused. Reads the file, writes nothing.
#include <filesystem>
#include <string>

#include "ai/knowledge/knowledge_base_error.hpp"
#include "utils/result.hpp"

namespace pelmora::ai {

// The text, never trimmed, of at most kMaxDocumentTextBytes; only regular files
// are read (document_limits.hpp). Error: DocumentParse.
Result<std::string, KnowledgeBaseError> extract_document_text(const std::filesystem::path& path);

}  // namespace pelmora::ai
