/*
 * Feeds small documents through extract_document_text and compares either the text or the exact
 * error. The extension picks the reader, and each reader puts its own reason behind a common error
 * prefix. Most DOCX cases skip the archive and hand XML straight to docx_body_text, while fixtures
 * and built archives cover the whole path. The last tests hold the readers to their size limits
 * and to regular files, using sparse files, a highly compressible archive and symbolic links so
 * that the inputs stay cheap to make.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "ai/knowledge/document_file_name.hpp"
#include "ai/knowledge/document_limits.hpp"
#include "ai/knowledge/document_text.hpp"
#include "ai/knowledge/docx_text.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "support/zip_builder.hpp"
#include "utils/system/process.hpp"

namespace pelmora::ai {
namespace {

namespace fs = std::filesystem;
using testing::document_xml;
using testing::TempHome;
using testing::write_docx;
using testing::write_file;

const fs::path kFixtures = fs::path(PELMORA_FIXTURES_DIR) / "kb";

// The text, or the error text behind "文档解析失败: ".
std::string extracted(const fs::path& path) {
  // Success and failure fold into one string, so a table can hold either outcome. Tests that must
  // tell them apart look at the result itself.
  auto text = extract_document_text(path);
  return text ? *text : text.error().text();
}

// The error here is the reader's bare reason, without the prefix that extract_document_text puts
// before it.
std::string body_text(const std::string& body) {
  auto text = docx_body_text(document_xml(body));
  return text ? *text : text.error();
}

// Runs go in unescaped, so callers supply whole elements and write entities themselves.
std::string paragraph(const std::string& runs) { return "<w:p><w:r>" + runs + "</w:r></w:p>"; }

// The lambda takes unsigned char because std::isspace is undefined for negative values, which the
// bytes of Chinese text would be where char is signed.
std::string without_white_space(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }), text.end());
  return text;
}

TEST(DocumentFileName, ExtensionIsThePartAfterTheLastDotLowerCased) {
  // A leading dot alone starts no extension, so ".txt" gives none, but "..txt" has the stem "."
  // and gives "txt". A trailing slash is ignored, lower-casing reaches beyond ASCII, and an
  // extension that is not UTF-8 counts as none.
  const std::pair<const char*, const char*> cases[] = {
      {"notes", ""},           {".txt", ""},          {"..", ""},
      {"dir/..", ""},          {"notes.", ""},        {"data.XLSX", "xlsx"},
      {"Report.TXT", "txt"},   {"Report.Docx", "docx"}, {"archive.tar.GZ", "gz"},
      {"/a.b/notes", ""},      {"..txt", "txt"},      {"笔记.ÉTÉ", "été"},
      {"folder.pdf/", "pdf"},  {"bad.\xff", ""},
  };
  for (const auto& [path, extension] : cases) EXPECT_EQ(document_extension(path), extension) << path;
}

TEST(DocumentFileName, NameIsTheLastComponentOrUnknown) {
  EXPECT_EQ(document_name("/home/u/报告.docx"), "报告.docx");
  EXPECT_EQ(document_name("notes.txt"), "notes.txt");
  // A root or a path ending in ".." has no usable last component, and a name that is not UTF-8 is
  // replaced as a whole.
  EXPECT_EQ(document_name("/"), "unknown");
  EXPECT_EQ(document_name("a/.."), "unknown");
  EXPECT_EQ(document_name("/tmp/\xff.txt"), "unknown");
}

TEST(DocumentText, KindsAreRefusedByNameBeforeTheFileIsRead) {
  // None of these paths is meant to exist. Opening first would give an open error instead of the
  // message about the format, which ends in the lower-cased extension or in nothing.
  EXPECT_EQ(extracted("/nowhere/notes"), "文档解析失败: 不支持的文档格式: ");
  EXPECT_EQ(extracted("/nowhere/.txt"), "文档解析失败: 不支持的文档格式: ");
  EXPECT_EQ(extracted("/nowhere/data.XLSX"), "文档解析失败: 不支持的文档格式: xlsx");
  EXPECT_EQ(extracted("/nowhere/old.DOC"), "文档解析失败: 不支持旧版 .doc 格式，请转换为 .docx");
}

TEST(DocumentText, TxtIsStrictUtf8KeptAsItIs) {
  TempHome home;
  // Blank text is accepted here, unlike in DOCX, where it is an error. The byte order mark and the
  // CRLF must come back unchanged.
  const std::pair<std::string, std::string> kept[] = {
      {"empty.txt", ""},
      {"spaces.TXT", "   "},
      {"bom.txt", "\xEF\xBB\xBF第一行\r\n"},
  };
  for (const auto& [name, bytes] : kept) {
    write_file(home.dir() / name, bytes);
    auto text = extract_document_text(home.dir() / name);
    ASSERT_TRUE(text.ok()) << name << ": " << text.error().text();
    EXPECT_EQ(*text, bytes) << name;
  }
  write_file(home.dir() / "gbk.txt", "\xC4\xE3\xBA\xC3");  // 你好 in GBK
  EXPECT_EQ(extracted(home.dir() / "gbk.txt"), "文档解析失败: 读取 TXT 文件失败: stream did not contain valid UTF-8");
  // A directory has its own message, different from the one that FIFOs and devices get in the last
  // test.
  fs::create_directories(home.dir() / "folder.txt");
  EXPECT_EQ(extracted(home.dir() / "folder.txt"), "文档解析失败: 读取 TXT 文件失败: Is a directory");
}

TEST(DocxText, TextRunsInDocumentOrderDecodedWithSentenceBreaks) {
  // Line feeds come from sentence marks, not from paragraph ends: "问？答" and "好。" join as
  // "问？\n答好。", with nothing between 答 and 好. A single paragraph gets none, even with a mark in its
  // middle.
  const std::pair<std::string, std::string> cases[] = {
      // One paragraph: no line feeds.
      {paragraph("<w:t>你好。再见。</w:t>"), "你好。再见。"},
      // Two paragraphs: a line feed after each sentence end but the last character.
      {paragraph("<w:t>第一句。</w:t>") + paragraph("<w:t>第二句！</w:t>"), "第一句。\n第二句！"},
      {paragraph("<w:t>问？答</w:t>") + paragraph("<w:t>好。</w:t>"), "问？\n答好。"},
      // Attributes on the start tag; the spaces at both ends stay.
      {paragraph(R"(<w:t xml:space="preserve">  padded  </w:t>)"), "  padded  "},
      // A run of one space between two words.
      {paragraph("<w:t>a</w:t>") + "<w:p><w:r><w:t xml:space=\"preserve\"> </w:t></w:r></w:p>" +
           paragraph("<w:t>b</w:t>"),
       "a b"},
      // Entity and character references are decoded.
      {paragraph("<w:t>A &amp; B &lt;C&gt; &#20320;&#x597D;</w:t>"), "A & B <C> 你好"},
      // Tabs, tables and empty runs add nothing of their own, and no markup.
      {paragraph("<w:t>a</w:t><w:tab/><w:t>b</w:t>"), "ab"},
      {"<w:tbl><w:tblPr><w:tblW w:w=\"0\"/></w:tblPr><w:tblGrid/><w:tr><w:trPr/><w:tc><w:tcPr/>" +
           paragraph("<w:t>cell</w:t>") + "</w:tc></w:tr></w:tbl>",
       "cell"},
      {paragraph("<w:t/><w:t>x</w:t><w:t></w:t>"), "x"},
      // Text outside w:t (field codes, deleted text) is not the document's text.
      {paragraph("<w:instrText>PAGE</w:instrText><w:delText>old</w:delText><w:t>new</w:t>"), "new"},
      // Empty after trimming, the ideographic space included.
      {paragraph("<w:t xml:space=\"preserve\">   </w:t>"), "文档内容为空"},
      {paragraph("<w:t>\xE3\x80\x80</w:t>"), "文档内容为空"},
      {"", "文档内容为空"},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(body_text(body), expected) << body;
}

TEST(DocxText, PartsThatAreNotUtf8XmlAreRefused) {
  // The paragraph closes while w:t is still open, which no XML parser may accept.
  auto malformed = docx_body_text(document_xml("<w:p><w:t>open</w:p>"));
  ASSERT_FALSE(malformed.ok());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // size check after it requires some reason to follow the prefix, without fixing the parser's
  // wording.
  EXPECT_EQ(malformed.error().rfind("读取 document.xml 失败: ", 0), 0u) << malformed.error();
  EXPECT_GT(malformed.error().size(), std::string("读取 document.xml 失败: ").size());
  EXPECT_EQ(docx_body_text(document_xml(paragraph("<w:t>\xC4\xE3</w:t>"))).error(),
            "读取 document.xml 失败: stream did not contain valid UTF-8");
}

TEST(DocxText, ArchivesWithoutTheMainPartAreRefused) {
  TempHome home;
  // On an unexpected success this records a failure and returns an empty string, so the prefix
  // check fails too instead of error() being asked of a good result.
  auto error_of = [&](const fs::path& path) {
    auto text = extract_document_text(path);
    EXPECT_FALSE(text.ok()) << path;
    return text ? std::string() : text.error().text();
  };
  auto starts_with = [](const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; };

  // A good archive from the same builder comes first, so the refusals below are due to what each
  // case changes.
  write_docx(home.dir() / "ok.docx", document_xml(paragraph("<w:t>正文</w:t>")));
  EXPECT_EQ(extracted(home.dir() / "ok.docx"), "正文");

  // Part names are matched by case: "Document.xml" with a capital D does not stand in for
  // "document.xml".
  testing::write_zip(home.dir() / "other.docx", {{"word/Document.xml", document_xml(paragraph("<w:t>x</w:t>"))}});
  EXPECT_TRUE(starts_with(error_of(home.dir() / "other.docx"), "文档解析失败: 找不到 document.xml: "));

  write_file(home.dir() / "plain.docx", "just text");
  EXPECT_TRUE(starts_with(error_of(home.dir() / "plain.docx"), "文档解析失败: 解析 DOCX 压缩包失败: "));

  EXPECT_TRUE(starts_with(error_of(home.dir() / "missing.docx"), "文档解析失败: 打开 DOCX 文件失败: "));

  // The same bytes as in the test above, now inside an archive, show that the reader's reason
  // passes through with the outer prefix added.
  testing::write_zip(home.dir() / "gbk.docx", {{"word/document.xml", document_xml(paragraph("<w:t>\xC4\xE3</w:t>"))}});
  EXPECT_EQ(error_of(home.dir() / "gbk.docx"),
            "文档解析失败: 读取 document.xml 失败: stream did not contain valid UTF-8");
}

TEST(DocxText, AWordProcessorsDocumentGivesItsTextRuns) {
  // Table cells run together without a separator, as in "指标Metric数值". The ASCII full stop after
  // "watch" brings no line feed, while 。！？ do.
  EXPECT_EQ(extracted(kFixtures / "report.docx"),
            "短视频创作笔记开头三秒决定观众是否留下。\n好的钩子要制造悬念！\n你准备好了吗？\n"
            "The first three seconds decide whether viewers stay & watch."
            "指标Metric数值完播率Completion rate42%点赞数Likes1024"
            "第二页：结尾要有明确的行动号召。\nSecond page: end with a clear call to action.");
}

TEST(PdfText, AllPagesInOrderAsPdftotextReadsThem) {
  auto text = extract_document_text(kFixtures / "report.pdf");
  ASSERT_TRUE(text.ok()) << text.error().text();
  // The pdftotext program must be available to run; its output is the reference. White space is
  // dropped from both sides before comparing, so line and page layout may differ but not the
  // characters or their order.
  auto reference = run_process(ProcessSpec{"pdftotext", {(kFixtures / "report.pdf").string(), "-"}, std::nullopt, {}});
  ASSERT_TRUE(reference.ok()) << reference.error();
  EXPECT_EQ(without_white_space(*text), without_white_space(reference->out));
  EXPECT_LT(text->find("短视频创作笔记"), text->find("Second page"));
}

TEST(PdfText, PdfsWithoutReadableTextAreRefused) {
  TempHome home;
  // This file parses but holds no text, which has a message of its own, apart from the parse
  // failures below.
  EXPECT_EQ(extracted(kFixtures / "scanned.pdf"), "文档解析失败: PDF 文档内容为空");

  std::string whole = testing::read_file(kFixtures / "report.pdf");
  // Each entry must fail in the parser: a locked file, no bytes, the first 400 bytes of a good
  // PDF, and plain text under a PDF name.
  const std::pair<std::string, std::string> broken[] = {
      {"locked.pdf", testing::read_file(kFixtures / "locked.pdf")},
      {"empty.pdf", ""},
      {"head.pdf", whole.substr(0, 400)},
      {"not-a.pdf", "plain text"},
  };
  for (const auto& [name, bytes] : broken) {
    write_file(home.dir() / name, bytes);
    EXPECT_EQ(extracted(home.dir() / name).rfind("文档解析失败: 解析 PDF 失败: ", 0), 0u)
        << name << ": " << extracted(home.dir() / name);
  }
  // A missing PDF shares the parse prefix, whereas a missing DOCX reports a failed open.
  EXPECT_EQ(extracted(home.dir() / "missing.pdf").rfind("文档解析失败: 解析 PDF 失败: ", 0), 0u);
}

}  // namespace
}  // namespace pelmora::ai

namespace pelmora::ai {
namespace {

// A file of `size` bytes that takes no room on disk.
void write_sparse(const fs::path& path, std::uintmax_t size) {
  // resize_file needs an existing file, so an empty one is made first.
  write_file(path, "");
  fs::resize_file(path, size);
}

TEST(DocumentLimits, ReadsStopAtTheirLimitsWithATextNamingIt) {
  TempHome home;
  const fs::path dir = home.dir();
  // A zip bomb: a small archive whose document.xml inflates past its limit.
  std::string bomb_xml = document_xml("<w:p><w:r><w:t>");
  // The filler alone reaches the limit, and the markup around it carries the part over.
  bomb_xml.append(kMaxDocumentXmlBytes, 'a');
  write_docx(dir / "bomb.docx", bomb_xml + "</w:t></w:r></w:p>");
  // Assigning a fresh string lets the large buffer go before the next ones are built; clear()
  // would usually keep the capacity.
  bomb_xml = std::string();
  // Guards the premise: below 1 MiB the archive is far from the 64 MiB file limit, so the inflated
  // size must be what refuses it.
  ASSERT_LT(fs::file_size(dir / "bomb.docx"), std::uintmax_t{1} << 20);
  // Within the XML limit, but more text than a document may hold.
  write_docx(dir / "long.docx",
             document_xml("<w:p><w:r><w:t>" + std::string(kMaxDocumentTextBytes + 1, 'b') + "</w:t></w:r></w:p>"));
  write_file(dir / "long.txt", std::string(kMaxDocumentTextBytes + 1, 'c'));
  // The content is all zero bytes, neither an archive nor a PDF, so getting the size message shows
  // that size is judged before format.
  write_sparse(dir / "big.docx", kMaxDocumentFileBytes + 1);
  write_sparse(dir / "big.pdf", kMaxDocumentFileBytes + 1);

  const std::pair<const char*, const char*> cases[] = {
      {"bomb.docx", "读取 document.xml 失败: 解压后大于 64 MiB 的上限"},
      {"long.docx", "文档文本大于 8 MiB 的上限"},
      {"long.txt", "读取 TXT 文件失败: 文件大于 8 MiB 的上限"},
      {"big.docx", "打开 DOCX 文件失败: 文件大于 64 MiB 的上限"},
      {"big.pdf", "解析 PDF 失败: 文件大于 64 MiB 的上限"},
  };
  for (const auto& [name, text] : cases) EXPECT_EQ(extracted(dir / name), std::string("文档解析失败: ") + text) << name;

  // At the limit the text is whole.
  write_file(dir / "full.txt", std::string(kMaxDocumentTextBytes, 'd'));
  auto full = extract_document_text(dir / "full.txt");
  ASSERT_TRUE(full.ok()) << full.error().text();
  EXPECT_EQ(full->size(), kMaxDocumentTextBytes);
}

TEST(DocumentLimits, OnlyRegularFilesAreReadAndNothingBlocks) {
  TempHome home;
  const fs::path dir = home.dir();
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  const std::pair<const char*, const char*> prefixes[] = {
      {"txt", "读取 TXT 文件失败: "}, {"docx", "打开 DOCX 文件失败: "}, {"pdf", "解析 PDF 失败: "}};
  for (const auto& [extension, prefix] : prefixes) {
    // A FIFO without a writer would block an open for reading; a device never ends.
    for (const fs::path& target : {dir / "pipe", fs::path("/dev/zero")}) {
      // The link's name supplies the extension that picks the reader, as in "pipe.txt" or
      // "zero.pdf", while its target supplies the file type. The check must therefore look through
      // the link.
      const fs::path link = dir / (target.filename().string() + "." + extension);
      fs::create_symlink(target, link);
      EXPECT_EQ(extracted(link), std::string("文档解析失败: ") + prefix + "不是普通文件") << link;
    }
  }
}

}  // namespace
}  // namespace pelmora::ai
