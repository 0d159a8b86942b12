#include <gtest/gtest.h>

#include <string>

#include "support/run_pelmora.hpp"
#include "support/temp_home.hpp"

namespace pelmora {
namespace {

using testing::invoke_pelmora;

TEST(InvokeLimits, DeepArgumentsAreRefusedWithAClearTextAndWideOnesAnswered) {
  testing::TempHome home;
  // 60,000 levels before another member used to overflow the stack (exit 139).
  const std::string deep = R"({"name":)" + std::string(60'000, '[') + std::string(60'000, ']') + R"(,"x":1})";
  auto refused = invoke_pelmora("greet", deep);
  EXPECT_EQ(refused.exit_code, 1) << refused.err;
  EXPECT_EQ(refused.err, "invalid JSON arguments: JSON nested deeper than 128 levels\n");
  EXPECT_EQ(refused.out, "");

  // As many keys as one command-line argument holds (128 KiB), each read once.
  std::string wide = R"({"name":"宽")";
  for (int i = 0; i < 9'000; ++i) wide += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
  wide += "}";
  ASSERT_LT(wide.size(), 128u * 1024);
  auto answered = invoke_pelmora("greet", wide);
  EXPECT_EQ(answered.exit_code, 0) << answered.err;
  EXPECT_EQ(answered.out, "\"你好，宽！欢迎使用Pelmora！\"\n");

  auto broken = invoke_pelmora("greet", R"({"name":"x",)");
  EXPECT_EQ(broken.exit_code, 1);
  EXPECT_EQ(broken.err.rfind("invalid JSON arguments: ", 0), 0u) << broken.err;
}

}  // namespace
}  // namespace pelmora
