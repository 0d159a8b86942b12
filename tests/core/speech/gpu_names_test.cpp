/*
 * Checks how a GPU name is found when little but the name can be had: query_gpu_names takes it
 * from the listing wmic prints, and without that tool from the adapters under sysfs. Each test
 * sets up its fake tools, and the second a fake sysfs tree too, in a temporary home before the
 * query runs.
 */
#include "core/speech/gpu_names.hpp"

#include <gtest/gtest.h>

#include "support/fake_sysfs.hpp"
#include "support/scripts.hpp"
#include "support/temp_home.hpp"

namespace pelmora::core::speech {
namespace {

using testing::CannedTools;
using testing::TempHome;

TEST(GpuNameProbe, FirstListedNameWhateverTheExitStatus) {
  TempHome home;
  // The expected name is the first non-blank line after the header, trimmed. The second row skips
  // an empty line and one of spaces and gives the Intel name, although the tool exits with 3. A
  // byte that is not UTF-8, such as \xff, comes back as U+FFFD.
  struct Case {
    std::string out;
    int exit_code;
    std::optional<std::string> name;
  } cases[] = {
      {"Name  \r\r\nNVIDIA GeForce RTX 3060  \r\r\nIntel(R) UHD Graphics 630\r\r\n\r\r\n", 0,
       "NVIDIA GeForce RTX 3060"},
      {"Name\r\n\r\n  \r\n  Intel(R) UHD Graphics 630 \r\n", 3, "Intel(R) UHD Graphics 630"},
      {"AMD Radeon RX 6600\n", 0, std::nullopt},  // the first line is always taken for the header
      {"Name\r\r\n\r\r\n", 0, std::nullopt},
      {"", 1, std::nullopt},
      {"Name\nBad\xff Card", 0, "Bad\xef\xbf\xbd Card"},
  };
  int n = 0;
  for (const auto& c : cases) {
    CannedTools tools(home.dir() / std::to_string(n++));
    tools.add("wmic", {{std::nullopt, c.out, c.exit_code}});
    GpuSummary summary = query_gpu_names();
    EXPECT_EQ(summary.available, c.name.has_value()) << c.out;
    EXPECT_EQ(summary.name, c.name) << c.out;
    EXPECT_FALSE(summary.memory_mb || summary.cuda_version || summary.driver_version);
    EXPECT_EQ(summary.device_id, 0);
    EXPECT_EQ(tools.calls(), std::vector<std::string>{"wmic [path] [win32_VideoController] [get] [name]"});
  }
}

TEST(GpuNameProbe, WithoutTheToolTheFirstSysfsAdapterOrNone) {
  TempHome home;
  CannedTools empty(home.dir() / "tools");
  testing::FakeSysfs sysfs(home.dir() / "sys");
  GpuSummary summary = query_gpu_names();
  EXPECT_FALSE(summary.available);
  EXPECT_FALSE(summary.name);

  // card1 is added first, yet card0 is the adapter expected below, so the order of adding does not
  // decide.
  sysfs.add({"card1", "0x1002", "0x73ff", "0x030000", "amdgpu", "8589934592"});
  sysfs.add({"card0", "0x8086", "0x3e92", "0x030000", "i915", std::nullopt});
  summary = query_gpu_names();
  EXPECT_TRUE(summary.available);
  EXPECT_EQ(summary.name, "Intel Corporation CoffeeLake-S GT2 [UHD Graphics 630]");
  EXPECT_FALSE(summary.memory_mb);
  EXPECT_EQ(summary.device_id, 0);
}

}  // namespace
}  // namespace pelmora::core::speech
