#pragma once
// The text of a PDF file, through poppler.
#include <filesystem>
#include <string>

#include "utils/result.hpp"

namespace pelmora::ai {

// The text of all pages in page order, in reading order. Error: the extraction
// text ("解析 PDF 失败: " with the cause, or "PDF 文档内容为空"). Poppler's own
// complaints go to the log. Reads a regular file of at most kMaxDocumentFileBytes
// and stops once the text passes kMaxDocumentTextBytes (document_limits.hpp).
Result<std::string> pdf_text(const std::filesystem::path& path);

}  // namespace pelmora::ai
