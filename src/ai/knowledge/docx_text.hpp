#pragma once
// The text of a Word (DOCX) document: its text runs, in document order.
#include <filesystem>
#include <string>
#include <string_view>

#include "utils/result.hpp"

namespace pelmora::ai {

// The text of every w:t element of word/document.xml, with a line feed after each
// 。！？ but the last when the body has two paragraphs or more. Error: the
// extraction text ("打开 DOCX 文件失败: ", "解析 DOCX 压缩包失败: ", "找不到
// document.xml: ", "读取 document.xml 失败: " with the cause, or "文档内容为空").
// Reads a regular file of at most kMaxDocumentFileBytes whose document.xml
// inflates to at most kMaxDocumentXmlBytes (document_limits.hpp).
Result<std::string> docx_text(const std::filesystem::path& path);

// The same from the XML of word/document.xml.
Result<std::string> docx_body_text(std::string_view xml);

}  // namespace pelmora::ai
