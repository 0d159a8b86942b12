/*
 * Feeds LineSplitter text cut at awkward places and compares the lines handed to its callback.
 * Line feeds end a line, a carriage return just before one is dropped, and an optional limit
 * shortens long lines.
 */
#include "utils/text/line_splitter.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace pelmora {
namespace {

std::vector<std::string> split_lines(const std::vector<std::string>& chunks,
                                     std::size_t max_line_bytes = std::numeric_limits<std::size_t>::max()) {
  LineSplitter splitter(max_line_bytes);
  std::vector<std::string> lines;
  auto keep = [&](std::string_view l) {
    lines.emplace_back(l);
    return true;
  };
  for (const auto& c : chunks) splitter.feed(c, keep);
  // Hands over a last line that had no line feed, such as "c" in the first case below.
  splitter.finish(keep);
  return lines;
}

TEST(LineSplitter, LinesSurviveAnyChunking) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_lines({"a\nb\r\nc"}), (V{"a", "b", "c"}));
  // The line ending is split between chunks, so its "\r" has to be held back until the next byte
  // is known; the second "\n" then ends an empty line.
  EXPECT_EQ(split_lines({"da", "ta: x", "\r", "\n", "\n"}), (V{"data: x", ""}));
  EXPECT_EQ(split_lines({"mid\rdle\n"}), (V{"mid\rdle"}));
  EXPECT_EQ(split_lines({"\xe4\xbd", "\xa0\n"}), (V{"\xe4\xbd\xa0"}));  // a character split across reads
  EXPECT_EQ(split_lines({""}), V{});
}

TEST(LineSplitter, CutsLinesLongerThanTheLimitAndDropsTheirRest) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_lines({"12345\nab\n"}, 4), (V{"1234", "ab"}));
  // "12" and "34" fill the limit of 4; "56" and "78" are dropped until the line feed, after which
  // "ok" starts afresh.
  EXPECT_EQ(split_lines({"12", "34", "56", "78", "\n", "ok\r\n"}, 4), (V{"1234", "ok"}));
  // Exactly at the limit nothing is cut.
  EXPECT_EQ(split_lines({"1234\n"}, 4), (V{"1234"}));
  EXPECT_EQ(split_lines({std::string(1 << 20, 'x')}, 8), (V{"xxxxxxxx"}));  // no line feed ever
  LineSplitter splitter(3);
  // 99 cannot come from one cut line, so reading 1 shows that the callback ran and that the cut
  // was counted before it.
  std::size_t cut_when_seen = 99;
  splitter.feed("long\n", [&](std::string_view) {
    cut_when_seen = splitter.cut_lines();
    return true;
  });
  EXPECT_EQ(cut_when_seen, 1u);
}

}  // namespace
}  // namespace pelmora
