/*
 * Cuts chunks into lines with two things kept between calls: pending_ holds the start of a line
 * whose line feed has not come yet, and skipping_ tells that the rest of a cut line is still being
 * dropped.
 */
#include "utils/text/line_splitter.hpp"

namespace pelmora {

bool LineSplitter::feed(std::string_view chunk, const OnLine& on_line) {
  while (!chunk.empty()) {
    const std::size_t feed_at = chunk.find('\n');
    if (skipping_) {
      if (feed_at == std::string_view::npos) return true;
      chunk.remove_prefix(feed_at + 1);
      skipping_ = false;
      continue;
    }
    std::string_view piece = chunk.substr(0, feed_at);
    // pending_ never grows past the limit, so the subtraction cannot wrap. With a limit of 4, "ab"
    // pending and "cde" arriving, "abcd" is handed over.
    if (piece.size() > max_line_bytes_ - pending_.size()) {
      pending_.append(piece.substr(0, max_line_bytes_ - pending_.size()));
      ++cut_lines_;
      std::string line = std::move(pending_);
      pending_.clear();
      if (feed_at == std::string_view::npos) {
        skipping_ = true;
        chunk = {};
      } else {
        chunk.remove_prefix(feed_at + 1);
      }
      if (!on_line(line)) return false;
      continue;
    }
    if (feed_at == std::string_view::npos) {
      pending_.append(piece);
      return true;
    }
    chunk.remove_prefix(feed_at + 1);
    std::string_view line = piece;
    if (!pending_.empty()) {
      pending_.append(piece);
      line = pending_;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const bool more = on_line(line);
    // line may be a view into pending_, so clearing has to wait until on_line has returned.
    pending_.clear();
    if (!more) return false;
  }
  return true;
}

bool LineSplitter::finish(const OnLine& on_line) {
  skipping_ = false;
  if (pending_.empty()) return true;
  std::string last = std::move(pending_);
  pending_.clear();
  return on_line(last);
}

}  // namespace pelmora
