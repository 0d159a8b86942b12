/*
 * Extracts a PDF's text by loading the whole file into memory and walking its pages through
 * poppler, with limits on the input size and on the text gathered.
 */
#include "ai/knowledge/pdf_text.hpp"

#include <climits>
#include <memory>
#include <mutex>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include "ai/knowledge/document_limits.hpp"
#include "utils/files/file_read.hpp"
#include "utils/log/logger.hpp"
#include "utils/text/text.hpp"

namespace pelmora::ai {
namespace {

// Poppler writes its complaints about a damaged file to standard error unless told otherwise.
void route_poppler_messages_to_log() {
  // The handler is global to poppler, so it is installed once per process, whichever thread gets
  // here first.
  static std::once_flag once;
  std::call_once(once, [] {
    poppler::set_debug_error_function(
        [](const std::string& message, void*) { log::warn("PDF 解析提示: {}", message); }, nullptr);
  });
}

std::string failed(const std::string& cause) { return "解析 PDF 失败: " + cause; }

}  // namespace

Result<std::string> pdf_text(const std::filesystem::path& path) {
  route_poppler_messages_to_log();
  auto bytes = read_file_bytes(path, kMaxDocumentFileBytes);
  if (!bytes) return err(failed(bytes.error()));
  // poppler takes the length as an int; a larger size would not survive the cast below.
  if (bytes->size() > static_cast<std::size_t>(INT_MAX)) return err(failed("文件过大"));
  // poppler does not copy these bytes, so they have to outlive the document; declaring them first
  // ensures it.
  std::unique_ptr<poppler::document> document(
      poppler::document::load_from_raw_data(bytes->data(), static_cast<int>(bytes->size())));
  if (!document) return err(failed("无法读取 PDF 文件结构"));
  if (document->is_locked()) return err(failed("文档已加密，需要密码"));

  std::string text;
  const int pages = document->pages();
  for (int index = 0; index < pages; ++index) {
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page) return err(failed("无法读取第 " + std::to_string(index + 1) + " 页"));
    poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    if (index > 0) text += '\n';
    text.append(utf8.data(), utf8.size());
    // A small file can hold many pages of text: stop at the limit, not at the end.
    if (text.size() > kMaxDocumentTextBytes) return err(text_too_long_text());
  }
  // Pages without text still add their separators: three blank ones give two newlines, which trim
  // to nothing and are reported as empty.
  if (trim_unicode(text).empty()) return err(std::string("PDF 文档内容为空"));
  return text;
}

}  // namespace pelmora::ai
