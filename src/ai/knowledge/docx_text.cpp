/*
 * Extracts the text of a DOCX file in two stages. read_document_part opens the ZIP archive with
 * libzip and inflates its main XML part under a size limit. docx_body_text then checks the
 * encoding, parses the XML with pugixml, collects the text runs and may break the result after
 * sentence ends. Ownership of the file passes from descriptor to stream to ZIP source to archive,
 * and each failure path has to release what it holds at that point.
 */
#include "ai/knowledge/docx_text.hpp"

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "ai/knowledge/document_limits.hpp"
#include "utils/files/file_read.hpp"
#include "utils/text/text.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::ai {
namespace {

constexpr const char* kDocumentPart = "word/document.xml";

struct ArchiveCloser {
  // Closes the archive without writing anything back.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

std::string zip_message(zip_error_t* error) {
  // Copied before zip_error_fini, which may free the string.
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

// word/document.xml, decompressed, as bytes; an archive that inflates past the
// limit is refused once the limit is passed, whatever its entry claims.
Result<std::string> read_document_part(const std::filesystem::path& path) {
  auto opened = RegularFile::open(path);
  if (!opened) return err("打开 DOCX 文件失败: " + opened.error());
  if (opened->size() > kMaxDocumentFileBytes) return err("打开 DOCX 文件失败: " + too_large_text(kMaxDocumentFileBytes));
  // If this fails, `opened` still holds the descriptor, so release() must come after the check.
  std::FILE* file = ::fdopen(opened->fd(), "rb");
  if (!file) return err("打开 DOCX 文件失败: " + std::string(std::strerror(errno)));
  (void)opened->release();  // the stream owns the descriptor now
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);  // owns `file` from here on
  if (!source) {
    // No source was made to take the stream over, so it is closed here.
    std::fclose(file);
    return err("解析 DOCX 压缩包失败: " + zip_message(&error));
  }
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    // The archive takes the source over only when opening succeeds; until then it must be freed
    // here.
    zip_source_free(source);
    return err("解析 DOCX 压缩包失败: " + zip_message(&error));
  }
  zip_error_fini(&error);

  zip_int64_t index = zip_name_locate(archive.get(), kDocumentPart, ZIP_FL_ENC_RAW);
  if (index < 0) return err("找不到 document.xml: " + std::string(zip_strerror(archive.get())));
  // Declared after `archive`, so it is closed before the archive is discarded.
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
  if (!entry) return err("找不到 document.xml: " + std::string(zip_strerror(archive.get())));

  std::string bytes;
  char buffer[65536];
  for (;;) {
    zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
    if (got < 0) return err("读取 document.xml 失败: " + std::string(zip_file_strerror(entry.get())));
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // Tested after each append, so `bytes` exceeds the limit by at most one buffer of 65536 bytes
    // before the read stops.
    if (bytes.size() > kMaxDocumentXmlBytes)
      return err("读取 document.xml 失败: 解压后大于 " + byte_size_text(kMaxDocumentXmlBytes) + " 的上限");
  }
}

// The character data of one w:t element (an empty element has none).
void append_run_text(const pugi::xml_node& run, std::string& out) {
  // Looks at direct children only; text inside nested elements is not taken.
  for (const pugi::xml_node& child : run.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) out += child.value();
  }
}

std::size_t count_of(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

// A line feed after each sentence end but the text's last character.
std::string break_after_sentences(std::string_view text) {
  static constexpr std::string_view kEnds[] = {"。", "！", "？"};
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  std::size_t at = 0;
  while (at < text.size()) {
    bool ended = false;
    for (std::string_view end : kEnds) {
      // Comparing at each byte cannot match inside another character, because a UTF-8 lead byte
      // never occurs as a continuation byte. Near the end substr gives a shorter piece, which
      // matches none of the ends.
      if (text.substr(at, end.size()) == end) {
        out += end;
        at += end.size();
        ended = true;
        break;
      }
    }
    if (!ended) {
      out += text[at++];
      continue;
    }
    // "好。是！" gets one line feed, after "。"; the closing "！" ends the text and gets none.
    if (at < text.size()) out += '\n';
  }
  return out;
}

}  // namespace

Result<std::string> docx_body_text(std::string_view xml) {
  if (!is_valid_utf8(xml)) return err(std::string("读取 document.xml 失败: ") + kNotUtf8Text);
  pugi::xml_document document;
  // White-space-only runs are text too: a run of one space must not vanish.
  pugi::xml_parse_result parsed =
      document.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
  if (!parsed)
    return err(fmt::format("读取 document.xml 失败: {} (offset {})", parsed.description(), parsed.offset));

  std::string text;
  // traverse visits nodes depth first, which gives the runs in document order at any nesting
  // depth; returning true keeps it going.
  struct Runs : pugi::xml_tree_walker {
    std::string* out = nullptr;
    bool for_each(pugi::xml_node& node) override {
      if (node.type() == pugi::node_element && std::strcmp(node.name(), "w:t") == 0) append_run_text(node, *out);
      return true;
    }
  } runs;
  runs.out = &text;
  document.traverse(runs);

  // Counts closing tags in the raw XML, so a self-closed "<w:p/>" is not counted.
  if (count_of(xml, "</w:p>") >= 2 && !text.empty()) text = break_after_sentences(text);
  // Trimming serves only this test; the text is returned with its white space.
  if (trim_unicode(text).empty()) return err(std::string("文档内容为空"));
  return text;
}

Result<std::string> docx_text(const std::filesystem::path& path) {
  PELMORA_TRY(std::string xml, read_document_part(path));
  return docx_body_text(xml);
}

}  // namespace pelmora::ai
