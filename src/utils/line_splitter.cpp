/*
 * Collects chunks in pending_ and passes on views of complete lines, valid only during the
 * callback; finish belongs after the last feed.
 */
#include "utils/line_splitter.hpp"

namespace pelmora {

bool LineSplitter::feed(std::string_view chunk, const OnLine& on_line) {
  pending_.append(chunk);
  std::size_t start = 0;
  for (std::size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string_view line(pending_.data() + start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!on_line(line)) {
      // The refused line is dropped as well, so a later feed resumes after it.
      pending_.erase(0, nl + 1);
      return false;
    }
  }
  pending_.erase(0, start);
  return true;
}

bool LineSplitter::finish(const OnLine& on_line) {
  if (pending_.empty()) return true;
  std::string last = std::move(pending_);
  pending_.clear();
  return on_line(last);
}

}  // namespace pelmora
