#pragma once
// How much of a user's file the knowledge base reads, at most. Past a limit the
// file is refused with a text naming the limit, and nothing is stored.
#include <cstddef>
#include <string>

#include "utils/files/file_read.hpp"

namespace pelmora::ai {

// A DOCX or PDF file on disk.
inline constexpr std::size_t kMaxDocumentFileBytes = std::size_t{64} << 20;
// word/document.xml once inflated: reading stops one byte past it.
inline constexpr std::size_t kMaxDocumentXmlBytes = std::size_t{64} << 20;
// A document's text (for a TXT file, the file itself), in UTF-8 bytes.
inline constexpr std::size_t kMaxDocumentTextBytes = std::size_t{8} << 20;
// An exchange file to import.
inline constexpr std::size_t kMaxExchangeFileBytes = std::size_t{256} << 20;

// "文档文本大于 8 MiB 的上限".
inline std::string text_too_long_text() { return "文档文本大于 " + byte_size_text(kMaxDocumentTextBytes) + " 的上限"; }

}  // namespace pelmora::ai
