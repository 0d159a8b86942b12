// The log viewer's reading: lines taken from a file's end, cut to a bounded length,
// must be the file's lines in reverse; each is parsed like a log entry.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "utils/files/lines_from_end.hpp"
#include "utils/log/log_files.hpp"
#include "utils/text/text.hpp"
#include "utils/text/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmora;
  constexpr std::size_t kMaxLine = 64;
  const std::string_view text = fuzz::as_text(data, size);
  static const std::string file = [] {
    char name[] = "/tmp/pelmora-fuzz-log-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    ::close(fd);
    return std::string(name);
  }();
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) std::abort();
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);

  std::vector<std::string> from_end;
  auto read = for_each_line_from_end(file, kMaxLine, [&](std::string_view line) {
    from_end.emplace_back(line);
    (void)parse_log_line(is_valid_utf8(line) ? std::string(line) : utf8_lossy(line), std::string("warn"));
    return true;
  });
  if (!read) std::abort();
  std::vector<std::string> expected;
  for (std::string_view line : split_lines(text)) expected.emplace_back(line.substr(0, kMaxLine));
  if (from_end.size() != expected.size()) std::abort();
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (from_end[from_end.size() - 1 - i] != expected[i]) std::abort();
  return 0;
}
