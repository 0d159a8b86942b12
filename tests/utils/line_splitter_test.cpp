#include <gtest/gtest.h>

#include "utils/line_splitter.hpp"

namespace pelmora {
namespace {

std::vector<std::string> split_lines(const std::vector<std::string>& chunks) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  auto keep = [&](std::string_view l) {
    lines.emplace_back(l);
    return true;
  };
  for (const auto& c : chunks) splitter.feed(c, keep);
  splitter.finish(keep);
  return lines;
}

TEST(LineSplitter, LinesSurviveAnyChunking) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_lines({"a\nb\r\nc"}), (V{"a", "b", "c"}));
  EXPECT_EQ(split_lines({"da", "ta: x", "\r", "\n", "\n"}), (V{"data: x", ""}));
  EXPECT_EQ(split_lines({"mid\rdle\n"}), (V{"mid\rdle"}));
  EXPECT_EQ(split_lines({"\xe4\xbd", "\xa0\n"}), (V{"\xe4\xbd\xa0"}));  // a character split across reads
  EXPECT_EQ(split_lines({""}), V{});
}

}  // namespace
}  // namespace pelmora
