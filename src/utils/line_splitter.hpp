#pragma once
// Splits a byte stream into lines at line feeds, dropping one carriage return
// before each; the last line counts even without a line feed.
#include <functional>
#include <string>
#include <string_view>

namespace pelmora {

class LineSplitter {
 public:
  using OnLine = std::function<bool(std::string_view line)>;
  // Calls on_line for each complete line; stops early when it returns false.
  bool feed(std::string_view chunk, const OnLine& on_line);
  // Hands over a last line that had no line feed.
  bool finish(const OnLine& on_line);

 private:
  std::string pending_;
};

}  // namespace pelmora
