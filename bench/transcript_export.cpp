// Exports of 1,000 transcripts of about 2 KB. TXT against writing the same bytes
// through the same whole-file write; DOCX against libzip deflating the same
// document.xml alone. Goals: both <= 1.5. Also the DOCX export of 16,000
// transcripts against 16 times that of 1,000 (goal: <= 1.2, the export is linear).
#include <benchmark/benchmark.h>

#include <iostream>

#include "core/export/export_rows.hpp"
#include "core/export/transcripts_docx.hpp"
#include "core/export/transcripts_txt.hpp"
#include "core/export/zip_in_memory.hpp"
#include "run_recorder.hpp"
#include "scratch_dir.hpp"
#include "utils/files/file_write.hpp"

namespace {

namespace fs = std::filesystem;
namespace transcription = pelmora::core::transcription;
namespace exports = pelmora::core::exports;
using pelmora::bench::scratch_dir;

// Both sizes also appear as text in main, which looks up "DocxExport/1000" and "DocxExport/16000"
// and divides by 16. A change here has to be made there too.
constexpr int kItems = 1000;
constexpr int kManyItems = 16000;

// Mixed Chinese and Latin text, different for every item, about 2 KB each.
std::vector<transcription::VideoTranscriptItem> make_items(int count) {
  const char* pieces[] = {"今天我们来聊一聊", "露营装备",       "怎么选择",       "a tent for two, ",
                          "性价比最高的",     "第一点是重量，", "second: price ", "最后说说收纳。\n"};
  std::vector<transcription::VideoTranscriptItem> out;
  std::uint32_t seed = 7;
  for (int i = 0; i < count; ++i) {
    std::string text;
    // The length is checked in bytes before a piece is added, so a text ends between 2,000 and
    // 2,023 bytes: the longest piece has 8 Chinese characters, 24 bytes in UTF-8.
    while (text.size() < 2000) {
      // A linear congruential step that wraps at 32 bits. The seed carries on from one item to the
      // next, so texts differ within a list yet are the same in every run.
      seed = seed * 1664525u + 1013904223u;
      // The top byte picks the piece because the low bits of such a generator repeat quickly. The
      // first step from 7 gives 1025555898, whose top byte is 61, and 61 % 8 selects piece 5.
      text += pieces[(seed >> 24) % 8];
    }
    out.push_back({"video_" + std::to_string(i), "视频 " + std::to_string(i) + ".mp4", text, std::nullopt,
                   static_cast<std::uint64_t>(i) * 7919});
  }
  return out;
}

const std::vector<transcription::VideoTranscriptItem>& items() {
  static const std::vector<transcription::VideoTranscriptItem> all = make_items(kItems);
  return all;
}

// Built on first call only, so a run that never asks for the large size does not pay for about 32
// MB of text.
const std::vector<transcription::VideoTranscriptItem>& many_items() {
  static const std::vector<transcription::VideoTranscriptItem> all = make_items(kManyItems);
  return all;
}

void TxtExport(benchmark::State& state) {
  const fs::path target = scratch_dir() / "report.txt";
  // Builds the shared list before the loop, so the first iteration's pause covers only a copy.
  items();
  for (auto _ : state) {
    state.PauseTiming();  // the command hands over the items it decoded
    std::vector<transcription::VideoTranscriptItem> given = items();
    state.ResumeTiming();
    auto done = exports::export_transcripts(std::move(given), target, exports::write_transcripts_txt);
    if (!done) state.SkipWithError(done.error().c_str());
  }
}
BENCHMARK(TxtExport)->Unit(benchmark::kMillisecond)->UseRealTime();

void TxtBytesWrittenWhole(benchmark::State& state) {
  const fs::path target = scratch_dir() / "plain.txt";
  // Rendered once, outside the loop, with a fixed time text: only the file write is measured.
  const std::string bytes = exports::render_transcripts_txt(exports::to_export_rows(items()), "2026-03-01 12:05:06");
  for (auto _ : state) {
    auto done = pelmora::replace_file(target, bytes);
    if (!done) state.SkipWithError(done.error().c_str());
  }
}
BENCHMARK(TxtBytesWrittenWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

void DocxExport(benchmark::State& state) {
  // Any argument other than kManyItems gets the small list.
  const auto& rows = state.range(0) == kManyItems ? many_items() : items();
  const fs::path target = scratch_dir() / "report.docx";
  for (auto _ : state) {
    state.PauseTiming();
    // The export consumes its list, so each iteration needs a fresh copy, made while the timer is
    // stopped.
    std::vector<transcription::VideoTranscriptItem> given = rows;
    state.ResumeTiming();
    auto done = exports::export_transcripts(std::move(given), target, exports::write_transcripts_docx);
    if (!done) state.SkipWithError(done.error().c_str());
  }
}
// Wall time is what main compares, so time spent waiting for the disk counts. Each size runs for
// at least two seconds to steady the ratio.
BENCHMARK(DocxExport)->Arg(kItems)->Arg(kManyItems)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void DocumentXmlDeflatedAlone(benchmark::State& state) {
  const std::string xml = exports::render_docx_document_xml(exports::to_export_rows(items()), "2026-03-01 12:05:06");
  for (auto _ : state) {
    auto zipped = exports::zip_in_memory({{"word/document.xml", xml}});
    if (!zipped) state.SkipWithError(zipped.error().c_str());
    // Keeps the compiler from dropping a result that nothing else reads.
    benchmark::DoNotOptimize(zipped);
  }
}
BENCHMARK(DocumentXmlDeflatedAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  pelmora::bench::RunRecorder runs;
  runs.run(argc, argv);
  auto ratio = [&](const char* name, const char* base, const char* label) {
    const auto* a = runs.find(name);
    const auto* b = runs.find(base);
    // Prints nothing unless both runs are found, as when a filter on the command line left one
    // out. 15 ms against 10 ms prints 1.5.
    if (a && b) std::cout << label << a->GetAdjustedRealTime() / b->GetAdjustedRealTime() << " (goal <= 1.5)\n";
  };
  ratio("TxtExport", "TxtBytesWrittenWhole", "TXT export / whole-file write of its bytes: ");
  ratio("DocxExport/1000", "DocumentXmlDeflatedAlone", "DOCX export / libzip deflating document.xml alone: ");
  const auto* many = runs.find("DocxExport/16000");
  const auto* one = runs.find("DocxExport/1000");
  // Linear growth gives 1: with 40 ms for the small size and 704 ms for the large one, 704 / 640
  // prints 1.1.
  if (many && one)
    std::cout << "DOCX export of 16,000 / 16 x that of 1,000: "
              << many->GetAdjustedRealTime() / (16 * one->GetAdjustedRealTime()) << " (goal <= 1.2)\n";
  std::error_code ec;
  // The error_code overload does not throw on a failed removal, and the exit code stays 0 whatever
  // the ratios are.
  fs::remove_all(scratch_dir(), ec);
  return 0;
}
