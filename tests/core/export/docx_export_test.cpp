/*
 * Writes transcript reports as DOCX files and reads them back to check paragraphs, formatting, raw
 * markup, package parts and a PDF converted from one. Rows go through write_transcripts_docx into
 * one file in a temporary home, and the reader helpers turn that file into paragraphs. A report
 * has five opening paragraphs, then four for each row with three between rows, so row i has its
 * heading at 5 + 7 * i and its transcript three further on. The in-memory zip writer is also
 * tested by itself.
 */
#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <fstream>
#include <memory>

#include "core/export/transcripts_docx.hpp"
#include "core/export/zip_in_memory.hpp"
#include "support/docx_reader.hpp"
#include "support/temp_home.hpp"
#include "utils/system/process.hpp"

namespace pelmora::core::exports {
namespace {

namespace fs = std::filesystem;
using testing::DocxParagraph;
using testing::TempHome;

// Duration and time are fixed, so the details line is the same for every row and can be compared
// literally.
TranscriptExportRow row(std::string name, std::string transcript) {
  return {std::move(name), std::move(transcript), "01:05", "2026-03-01 12:05:06"};
}

// Folds a paragraph's formatting into one string for comparison. A centred grey line gives
// "center|color=CCCCCC|run", and an empty paragraph with no alignment gives "||none".
std::string look(const DocxParagraph& p) {
  std::string out = p.alignment + "|";
  for (std::size_t i = 0; i < p.run_properties.size(); ++i) out += (i ? "," : "") + p.run_properties[i];
  return out + (p.has_run ? "|run" : "|none");
}

class DocxExport : public ::testing::Test {
 protected:
  // Writes to the same path on every call, so a later call in a test replaces the earlier report.
  // It throws on failure because it returns a value and so cannot use ASSERT; the test framework
  // reports the exception as a failure.
  std::vector<DocxParagraph> written(const std::vector<TranscriptExportRow>& rows) {
    auto done = write_transcripts_docx(rows, file);
    if (!done) throw std::runtime_error(done.error().text());
    return testing::docx_paragraphs(file);
  }

  // Has to be declared before file, whose initializer calls home.dir().
  TempHome home;
  fs::path file = home.dir() / "out.docx";
};

TEST_F(DocxExport, SevenParagraphsPerRowPlusTwo) {
  for (std::size_t n : {1u, 2u, 3u}) {
    std::vector<TranscriptExportRow> rows(n, row("v.mp4", "text"));
    auto paragraphs = written(rows);
    // Five opening paragraphs, 4n for the rows and 3(n - 1) between them make 7n + 2: 9 for one
    // row, 16 for two.
    EXPECT_EQ(paragraphs.size(), 7 * n + 2) << n;
    std::size_t separators = 0;
    for (const auto& p : paragraphs) separators += p.text.find("─") == 0 ? 1 : 0;
    EXPECT_EQ(separators, n - 1);
  }
}

TEST_F(DocxExport, EachParagraphKindHasItsAlignmentAndRunPropertiesInSchemaOrder) {
  auto paragraphs = written({row("a.mp4", "first"), row("b.mp4", "second")});
  // A leading bar means that the paragraph sets no alignment. Sizes are in half points, so sz=28
  // is 14 pt; the Cs variants repeat bold and size for complex scripts.
  const std::string heading = "|b,bCs,sz=28,szCs=28|run";
  const std::string details = "|color=888888,sz=18,szCs=18|run";
  const std::string transcript = "|sz=22,szCs=22|run";
  const std::string empty = "||none";
  const std::vector<std::string> expected = {
      "center|b,bCs,sz=48,szCs=48|run",         // title
      "center|color=666666,sz=20,szCs=20|run",  // generation time
      empty,
      "|sz=22,szCs=22|run",  // count
      empty,
      heading,
      details,
      empty,
      transcript,
      empty,
      "center|color=CCCCCC|run",
      empty,  // separator
      heading,
      details,
      empty,
      transcript,
  };
  std::vector<std::string> looks;
  for (const auto& p : paragraphs) looks.push_back(look(p));
  EXPECT_EQ(looks, expected);

  EXPECT_EQ(paragraphs[0].text, "视频文案提取结果");
  EXPECT_EQ(paragraphs[1].text.rfind("生成时间: ", 0), 0u);
  EXPECT_EQ(paragraphs[3].text, "共 2 个视频");
  EXPECT_EQ(paragraphs[5].text, "1. a.mp4");
  EXPECT_EQ(paragraphs[6].text, "时长: 01:05 | 提取时间: 2026-03-01 12:05:06");
  // The separator is text, 50 copies of a line-drawing character, and not a paragraph border.
  std::string rule;
  for (int i = 0; i < 50; ++i) rule += "─";
  EXPECT_EQ(paragraphs[10].text, rule);
  EXPECT_EQ(paragraphs[12].text, "2. b.mp4");
  for (const auto& p : paragraphs) EXPECT_TRUE(p.preserves_space);
}

TEST_F(DocxExport, TextsKeepBlanksAndMarkupAndLoseControlsOnlyTranscriptsKeepTheirLines) {
  // The literals are split because a hex escape takes every hex digit after it: "\x01b" would be a
  // single escape. The explicit length of 7 keeps the zero byte and the letter behind it. The last
  // three-byte sequence is U+FFFE, which XML does not allow.
  auto paragraphs = written({row("  A&B <c>\n\"d\"", "  leading\nnext\tline"), row("empty", ""),
                             row("ctl", std::string("a\x01"
                                                    "b\x1f"
                                                    "c\0d",
                                                    7) +
                                            "\xEF\xBF\xBE"
                                            "e")});
  // A line break in a name is dropped, while its blanks and markup characters stay.
  EXPECT_EQ(paragraphs[5].text, "1.   A&B <c>\"d\"");
  EXPECT_EQ(paragraphs[8].text, "  leading\nnext\tline");
  // Paragraph 15 is the second row's transcript, 8 + 7. Even when empty it keeps its run, unlike
  // the spacing paragraphs.
  EXPECT_TRUE(paragraphs[15].has_run);
  EXPECT_EQ(paragraphs[15].text, "");
  // In a transcript, each character XML cannot hold is replaced by U+FFFD and not removed, so the
  // letters around it stay apart.
  EXPECT_EQ(paragraphs[22].text,
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c\xEF\xBF\xBD"
            "d\xEF\xBF\xBD"
            "e");
}

// Each line of a transcript ends in a break inside the same run, so a word
// processor shows the lines as the TXT has them.
TEST_F(DocxExport, TranscriptLinesAreBreaksInTheirParagraph) {
  // A carriage return with its line feed makes one break, not two. An empty line gives an empty
  // text element between two breaks, and a final line feed gives a break followed by an empty text
  // element.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"你好\n世界", R"(你好</w:t><w:br/><w:t xml:space="preserve">世界</w:t>)"},
      {"a\r\nb", R"(>a</w:t><w:br/><w:t xml:space="preserve">b</w:t>)"},
      {"a\n\nb", R"(>a</w:t><w:br/><w:t xml:space="preserve"></w:t><w:br/><w:t xml:space="preserve">b</w:t>)"},
      {"\na<b\n", R"(><w:br/><w:t xml:space="preserve">a&lt;b</w:t><w:br/><w:t xml:space="preserve"></w:t></w:r>)"},
  };
  for (const auto& [transcript, markup] : cases) {
    auto paragraphs = written({row("a\nb.mp4", transcript)});
    ASSERT_EQ(paragraphs.size(), 9u);
    // Only the case with a carriage return reads back changed, because a break comes back as a
    // plain line feed.
    EXPECT_EQ(paragraphs[8].text, transcript == "a\r\nb" ? "a\nb" : transcript);
    EXPECT_EQ(paragraphs[5].text, "1. ab.mp4");
    const std::string xml = testing::zip_entry(file, "word/document.xml");
    EXPECT_NE(xml.find(markup), std::string::npos) << xml;
  }
}

TEST_F(DocxExport, PackageHoldsOnlyTheMinimalPartsAndNamesNoFont) {
  written({row("a.mp4", "text")});
  // The list is compared in order as well, so moving an entry within the package fails the test
  // too.
  EXPECT_EQ(testing::zip_entry_names(file),
            (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                      "word/_rels/document.xml.rels", "word/styles.xml"}));
  for (const auto& name : testing::zip_entry_names(file))
    EXPECT_EQ(testing::zip_entry(file, name).find("Fonts"), std::string::npos) << name;
  // The transcript has one line, so no w:br appears among the elements.
  EXPECT_EQ(testing::docx_body_element_names(file),
            (std::vector<std::string>{"w:b", "w:bCs", "w:color", "w:jc", "w:p", "w:pPr", "w:r", "w:rPr", "w:sz",
                                      "w:szCs", "w:t"}));
}

// A long report is rendered into the package a row at a time: every transcript
// comes back whole and in order, whatever the size of the rows against the
// chunks libzip reads.
TEST_F(DocxExport, ALongReportComesBackWholeRowByRow) {
  std::vector<TranscriptExportRow> rows;
  for (std::size_t i = 0; i < 400; ++i) {
    std::string text = "行" + std::to_string(i) + " <&> ";
    // Every seventh row gets 40000 letters and the others 0 to 2, so very long and very short rows
    // alternate: row 0 has 40000 times "a", row 1 one "b", row 2 two "c", row 3 none. The row
    // number in the text makes swapped rows visible.
    text.append(i % 7 == 0 ? 40000 : i % 3, static_cast<char>('a' + i % 26));
    rows.push_back(row("v" + std::to_string(i) + ".mp4", text));
  }
  auto paragraphs = written(rows);
  ASSERT_EQ(paragraphs.size(), 7 * rows.size() + 2);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Headings count from 1 while the index starts at 0.
    EXPECT_EQ(paragraphs[5 + 7 * i].text, std::to_string(i + 1) + ". " + rows[i].video_name);
    EXPECT_EQ(paragraphs[5 + 7 * i + 3].text, rows[i].transcript) << i;
  }
}

TEST(ZipInMemory, EntriesMadeInPartsHoldTheirPartsInOrder) {
  const std::vector<std::string> parts = {"", "a", std::string(100000, 'b'), "", "cd", std::string(8191, 'e'), ""};
  std::string whole;
  for (const auto& part : parts) whole += part;
  // The callback appends part i to the text it is given. It holds parts by reference, so the list
  // must live until the archive is made. The empty parts at the start, in the middle and at the
  // end show that an empty part does not end the entry early.
  ZipParts made{parts.size(), [&](std::size_t i, std::string& out) { out += parts.at(i); }};
  // With no parts at all the entry must still be listed, with empty content.
  ZipParts none{0, [](std::size_t, std::string&) {}};
  auto zipped = zip_in_memory({{"plain.txt", std::string_view("plain")}, {"parts.txt", made}, {"empty.txt", none}});
  ASSERT_TRUE(zipped) << zipped.error();

  TempHome home;
  const fs::path archive = home.dir() / "a.zip";
  { std::ofstream(archive, std::ios::binary) << *zipped; }
  // The stream above was a temporary, so the archive has been flushed and closed before it is read
  // here.
  EXPECT_EQ(testing::zip_entry_names(archive), (std::vector<std::string>{"plain.txt", "parts.txt", "empty.txt"}));
  EXPECT_EQ(testing::zip_entry(archive, "plain.txt"), "plain");
  EXPECT_EQ(testing::zip_entry(archive, "parts.txt"), whole);
  EXPECT_EQ(testing::zip_entry(archive, "empty.txt"), "");
}

// Joins the text of all pages in order. The poppler calls return raw pointers that the caller
// owns, hence the unique_ptr. A file that cannot be loaded gives an empty text, so the searches
// for expected words fail.
std::string pdf_text(const fs::path& pdf) {
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf.string()));
  if (!doc) return {};
  std::string text;
  for (int i = 0; i < doc->pages(); ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    auto bytes = page->text().to_utf8();
    text.append(bytes.begin(), bytes.end());
  }
  return text;
}

// LibreOffice exits with 0 even when it could not load the file, so the PDF is the proof.
TEST_F(DocxExport, LibreOfficeConvertsItToPdfWithTitleAndTranscripts) {
  written({row("first.mp4", "The first transcript"), row("second.mp4", "第二段文案\n第二行")});
  const fs::path out = home.dir() / "pdf";
  // The profile lies in the temporary home, so the conversion does not share settings or a lock
  // with a LibreOffice the user has open. The result takes the name of the input, so out.docx
  // becomes out.pdf.
  auto run = run_process(ProcessSpec{"soffice",
                                     {"-env:UserInstallation=file://" + (home.dir() / "lo-profile").string(),
                                      "--headless", "--convert-to", "pdf", "--outdir", out.string(), file.string()},
                                     std::nullopt,
                                     {}});
  ASSERT_TRUE(run.ok()) << run.error();
  ASSERT_TRUE(fs::exists(out / "out.pdf")) << run->out << run->err;
  const std::string text = pdf_text(out / "out.pdf");
  for (const char* expected : {"视频文案提取结果", "The first transcript", "第二段文案", "2. second.mp4"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
  // The transcript's two lines are two lines of the page.
  EXPECT_NE(text.find("第二段文案\n第二行"), std::string::npos) << text;
  // If the break were lost in the document, the two lines would run together as searched for here.
  EXPECT_EQ(text.find("第二段文案第二行"), std::string::npos) << text;
}

}  // namespace
}  // namespace pelmora::core::exports
