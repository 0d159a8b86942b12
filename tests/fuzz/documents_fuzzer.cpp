// Files a user adds to the knowledge base, and its exchange files: the first line
// names the reader ("docx", "pdf", "xml" for word/document.xml, "json" for an
// exchange file), the rest is the file's bytes. "fifo" makes the file a FIFO
// with the rest as its extension: its read must be refused, never wait.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ai/knowledge/document_text.hpp"
#include "ai/knowledge/docx_text.hpp"
#include "ai/knowledge/exchange_file.hpp"
#include "ai/knowledge/pdf_text.hpp"
#include "fuzz_input.hpp"

namespace {

// The readers of DOCX and PDF take a path: one scratch file per process.
const std::filesystem::path& scratch_file() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("pelmora-fuzz-document-" + std::to_string(::getpid()));
  static const struct Remover {
    ~Remover() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  } remover;
  return path;
}

const std::filesystem::path& written(std::string_view bytes) {
  const auto& path = scratch_file();
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A FIFO without a writer, named with the extension, for one read.
void read_fifo(std::string_view extension) {
  if (extension.size() > 16 || extension.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) return;
  const std::filesystem::path fifo = scratch_file().string() + ".fifo." + std::string(extension);
  std::error_code ignored;
  std::filesystem::remove(fifo, ignored);
  if (::mkfifo(fifo.c_str(), 0600) != 0) return;
  (void)pelmora::ai::extract_document_text(fifo);
  std::filesystem::remove(fifo, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmora;
  const auto [reader, body] = fuzz::first_line_and_rest(fuzz::as_text(data, size));
  if (reader == "docx") {
    (void)ai::docx_text(written(body));
  } else if (reader == "pdf") {
    (void)ai::pdf_text(written(body));
  } else if (reader == "xml") {
    (void)ai::docx_body_text(body);
  } else if (reader == "fifo") {
    read_fifo(body);
  } else if (reader == "json") {
    auto documents = ai::read_exchange_file_text(body);
    if (!documents && documents.error().size() > 4096) std::abort();  // error texts stay short
  }
  return 0;
}
