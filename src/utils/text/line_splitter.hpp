#pragma once
// Splits a byte stream into lines at line feeds, dropping one carriage return
// before each; the last line counts even without a line feed. Lines are bounded:
// one longer than the limit is handed over cut to it, and the rest of it, up to
// its line feed, is dropped, so a stream without line feeds cannot fill memory.
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace pelmora {

class LineSplitter {
 public:
  using OnLine = std::function<bool(std::string_view line)>;
  explicit LineSplitter(std::size_t max_line_bytes = std::numeric_limits<std::size_t>::max())
      : max_line_bytes_(max_line_bytes) {}

  // Calls on_line for each complete line; stops early when it returns false.
  bool feed(std::string_view chunk, const OnLine& on_line);
  // Hands over a last line that had no line feed.
  bool finish(const OnLine& on_line);
  // How many lines were cut so far (counted before the cut line is handed over).
  std::size_t cut_lines() const { return cut_lines_; }

 private:
  std::size_t max_line_bytes_;
  std::string pending_;
  bool skipping_ = false;  // inside the dropped rest of a cut line
  std::size_t cut_lines_ = 0;
};

}  // namespace pelmora
