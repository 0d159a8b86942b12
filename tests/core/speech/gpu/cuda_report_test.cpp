/*
 * Follows a CUDA version string from parsing to its effects: a number triplet, a verdict against
 * the minimum for the architecture, the upgrade advice, and the report text that embeds both.
 * Expected texts are compared in full, so a changed blank line or label fails. The last test runs
 * detection and reports with scripted tools and then reads the log files back, checking that the
 * lines appear in order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/speech/gpu/cuda_compatibility.hpp"
#include "core/speech/gpu/gpu_detection.hpp"
#include "core/speech/gpu/gpu_report.hpp"
#include "support/scripts.hpp"
#include "support/temp_home.hpp"
#include "utils/log/log_writer.hpp"
#include "utils/log/logger.hpp"

namespace pelmora::core::speech::gpu {
namespace {

using testing::TempHome;

// The text is split at dots and each part is trimmed and read on its own as a 32-bit number. An
// unreadable or overflowing first part means no version at all, while later parts fall back to 0:
// "12.x" is 12.0.0, but ".4" is nothing. A plus sign is accepted, a minus sign is not, and parts
// after the third are ignored.
TEST(VersionTriplet, ReadsUpToThreeDottedNumbers) {
  struct Case {
    std::string text;
    std::optional<VersionTriplet> expected;
  } cases[] = {
      {"12.4", VersionTriplet{12, 4, 0}},
      {"11.8.89", VersionTriplet{11, 8, 89}},
      {"12", VersionTriplet{12, 0, 0}},
      {"12.x", VersionTriplet{12, 0, 0}},
      {" +12.+4 \n", VersionTriplet{12, 4, 0}},
      {"1.2.3.4", VersionTriplet{1, 2, 3}},
      {"12.4\n12.4", VersionTriplet{12, 0, 4}},  // two adapters' answers: the middle part is unreadable
      {"4294967295.4294967296", VersionTriplet{4294967295u, 0, 0}},
      {"N/A", std::nullopt},
      {"", std::nullopt},
      {".4", std::nullopt},
      {"-1.0", std::nullopt},
      {"4294967296.0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version_triplet(c.text), c.expected) << c.text;
}

// Leaves memory, driver version and device id at their defaults; tests that need them set them
// afterwards.
GpuDevice nvidia(const std::string& name, std::optional<GpuArchitecture> architecture,
                 std::optional<std::string> cuda) {
  GpuDevice d;
  d.name = name;
  d.vendor = GpuVendor::Nvidia;
  d.architecture = architecture;
  d.is_discrete = true;
  d.cuda_version = std::move(cuda);
  return d;
}

// The minimum depends on the architecture; Turing, Unknown and an unset architecture share 10.0.
// Comparison is numeric from the first part on, so 11.9.999 is below 12.0 and "10" satisfies 10.0.
// A missing or unreadable version is incompatible. The doubled answer "12.4\n12.4" still passes
// for Ampere because it reads as 12.0.4.
TEST(CudaCompatibility, VerdictsAgainstTheRequiredVersion) {
  struct Case {
    std::optional<GpuArchitecture> architecture;
    std::optional<std::string> cuda;
    const char* required;
    bool compatible;
  } cases[] = {
      {GpuArchitecture::Ampere, "12.4", "11.0", true},         {GpuArchitecture::AdaLovelace, "11.7", "11.8", false},
      {GpuArchitecture::AdaLovelace, "11.8.0", "11.8", true},  {GpuArchitecture::Blackwell, "12.0", "12.0", true},
      {GpuArchitecture::Blackwell, "11.9.999", "12.0", false}, {GpuArchitecture::Turing, std::nullopt, "10.0", false},
      {GpuArchitecture::Unknown, "10", "10.0", true},          {std::nullopt, "9.2", "10.0", false},
      {GpuArchitecture::Ampere, "N/A", "11.0", false},         {GpuArchitecture::Ampere, "12.4\n12.4", "11.0", true},
  };
  for (const auto& c : cases) {
    auto verdict = check_cuda_compatibility(nvidia("card", c.architecture, c.cuda));
    EXPECT_EQ(verdict.required_cuda, c.required) << c.cuda.value_or("none");
    // The verdict carries the text exactly as detected, even when it could not be parsed.
    EXPECT_EQ(verdict.current_cuda, c.cuda);
    EXPECT_EQ(verdict.compatible, c.compatible) << c.cuda.value_or("none");
    // Advice is present exactly when the verdict is negative, so callers can take its presence as
    // the sign of a problem.
    EXPECT_EQ(verdict.upgrade_advice.has_value(), !c.compatible);
  }
}

// Ten lines need nine line feeds. The report supplies the last one itself, so adding one here
// would change the report as well.
TEST(CudaCompatibility, AdviceIsTenLinesWithoutAFinalLineFeed) {
  EXPECT_EQ(cuda_upgrade_advice(GpuArchitecture::AdaLovelace, "11.7"),
            "当前 CUDA 版本: 11.7\n"
            "\n"
            "您的 Ada Lovelace 架构显卡需要 CUDA 11.8 或更高版本。\n"
            "\n"
            "建议操作:\n"
            "1. 访问 NVIDIA 驱动下载页面: https://www.nvidia.com/Download/index.aspx\n"
            "2. 下载并安装最新版本的 NVIDIA 驱动程序\n"
            "3. 重启计算机后重新运行本应用\n"
            "\n"
            "注意: 更新驱动程序会自动包含对应的 CUDA 运行时支持。");
  const std::string without = cuda_upgrade_advice(std::nullopt, std::nullopt);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(without.rfind("未检测到 CUDA 版本\n\n您的 Unknown 架构显卡需要 CUDA 10.0 或更高版本。\n\n建议操作:\n", 0),
            0u)
      << without;
  EXPECT_EQ(std::count(without.begin(), without.end(), '\n'), 9);
  EXPECT_NE(without.back(), '\n');
}

// Lines for unset fields are left out, except the name, which falls back to "Unknown". The
// compatibility block follows only for NVIDIA devices, and the advice block only when the verdict
// is negative.
TEST(GpuReport, WholeReports) {
  GpuDevice intel;
  intel.name = "Intel(R) UHD Graphics 630";
  intel.vendor = GpuVendor::Intel;
  intel.memory_mb = 128;

  GpuDevice ampere = nvidia("NVIDIA GeForce RTX 3060", GpuArchitecture::Ampere, "12.4");
  ampere.memory_mb = 4095;
  ampere.driver_version = "551.23";

  GpuDevice ada = nvidia("NVIDIA GeForce RTX 4070", GpuArchitecture::AdaLovelace, "11.7");

  GpuDevice turing = nvidia("NVIDIA GeForce GTX 1660", GpuArchitecture::Turing, std::nullopt);
  // Removes the name set by the helper so that the fallback text is used.
  turing.name.reset();

  GpuDevice amd;
  amd.name = "AMD Radeon RX 6600";
  amd.vendor = GpuVendor::Amd;
  amd.is_discrete = true;
  amd.cuda_version = "12.0";  // only NVIDIA adapters get a verdict

  // The part of the advice that does not depend on the device, from its second blank line on, plus
  // the final line feed added by the report.
  const std::string advice_tail =
      "\n建议操作:\n1. 访问 NVIDIA 驱动下载页面: https://www.nvidia.com/Download/index.aspx\n"
      "2. 下载并安装最新版本的 NVIDIA 驱动程序\n3. 重启计算机后重新运行本应用\n\n"
      "注意: 更新驱动程序会自动包含对应的 CUDA 运行时支持。\n";
  struct Case {
    // A reference is enough because the devices above outlive the table.
    const GpuDevice& device;
    std::string expected;
  } cases[] = {
      {intel, "GPU: Intel(R) UHD Graphics 630\n厂商: Intel\n显存: 128 MB\n"},
      {ampere,
       "GPU: NVIDIA GeForce RTX 3060\n厂商: Nvidia\n架构: Ampere\n显存: 4095 MB\n驱动版本: 551.23\nCUDA 版本: 12.4\n"
       "\n兼容性: ✓ 兼容\n所需 CUDA 版本: 11.0\n"},
      {ada,
       "GPU: NVIDIA GeForce RTX 4070\n厂商: Nvidia\n架构: Ada Lovelace\nCUDA 版本: 11.7\n"
       "\n兼容性: ✗ 不兼容\n所需 CUDA 版本: 11.8\n"
       "\n升级建议:\n当前 CUDA 版本: 11.7\n\n您的 Ada Lovelace 架构显卡需要 CUDA 11.8 或更高版本。\n" +
           advice_tail},
      {turing,
       "GPU: Unknown\n厂商: Nvidia\n架构: Turing\n"
       "\n兼容性: ✗ 不兼容\n所需 CUDA 版本: 10.0\n"
       "\n升级建议:\n未检测到 CUDA 版本\n\n您的 Turing 架构显卡需要 CUDA 10.0 或更高版本。\n" +
           advice_tail},
      {amd, "GPU: AMD Radeon RX 6600\n厂商: Amd\nCUDA 版本: 12.0\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(gpu_report_text(c.device), c.expected);
}

// Detection and the verdicts write their lines to the day's log; DEBUG shows
// once the threshold is lowered before the log starts.
TEST(GpuLogLines, AsWrittenToTheLogFile) {
  TempHome home;
  ::setenv(log::kLevelOverrideVariable, "debug", 1);
  log::init_logger();
  {
    testing::CannedTools tools(home.dir() / "tools");
    // The third row repeats a name with a different memory size. It is still skipped as a
    // duplicate, which shows that the name alone decides.
    tools.add("wmic", {{std::nullopt,
                        "\r\r\nNode,AdapterRAM,Name\r\r\nPC,134217728,Intel(R) UHD Graphics 630\r\r\n"
                        "PC,4293918720,NVIDIA GeForce RTX 3060\r\r\nPC,1,NVIDIA GeForce RTX 3060\r\r\n",
                        0}});
    tools.add("nvidia-smi", {{"--query-gpu=driver_version", "551.23\n", 0},
                             {"--query-gpu=cuda_version", "N/A\n", 0},
                             {"", "| Driver Version: 551.23   CUDA Version: 12.4 |\n", 0}});
    auto detection = detect_and_recommend_gpu();
    (void)gpu_report_text(detection.devices[1]);
  }
  {
    // The first tool set has gone out of scope by now, so its nvidia-smi is no longer there to
    // answer this detection.
    testing::CannedTools tools(home.dir() / "no-nvidia-smi");
    // The empty memory column makes the log show None, and the second card exists so that a second
    // warning is due.
    tools.add("wmic", {{std::nullopt, "Node,AdapterRAM,Name\nPC,,NVIDIA GeForce GTX 1660\nPC,,GTX 1650\n", 0}});
    auto detection = detect_and_recommend_gpu();
    (void)gpu_report_text(detection.devices[0]);
  }
  // Reading the files before the writer has caught up would miss lines, so the test waits for it,
  // for at most a minute.
  ASSERT_TRUE(log::active_writer()->wait_until_written(std::chrono::seconds(60)));
  std::string text;
  // Reads whatever files the directory holds, so the test does not depend on how the day's file is
  // named.
  for (const auto& entry : std::filesystem::directory_iterator(home.root() / "logs"))
    text += testing::read_file(entry.path());

  const char* expected[] = {
      "DEBUG 开始检测 GPU 设备...\n",
      "DEBUG 检测到 GPU 0: Intel(R) UHD Graphics 630 (厂商: Intel, 架构: None, 显存: Some(128) MB, 独显: false)\n",
      "DEBUG 检测到 GPU 1: NVIDIA GeForce RTX 3060 (厂商: Nvidia, 架构: Some(Ampere), 显存: Some(4095) MB, 独显: "
      "true)\n",
      "DEBUG 跳过重复的 GPU: NVIDIA GeForce RTX 3060\n",
      " INFO 共检测到 2 个 GPU 设备\n",
      "DEBUG NVIDIA 驱动版本: 551.23\n",
      "DEBUG CUDA 版本 (从 nvidia-smi 输出解析): 12.4\n",
      " INFO 推荐使用 GPU: NVIDIA GeForce RTX 3060 (设备 ID: 1, 架构: Some(Ampere))\n",
      " INFO CUDA 版本兼容: 当前版本 Some(\"12.4\"), 架构 Ampere 需要 11.0\n",
      "DEBUG 检测到 GPU 0: NVIDIA GeForce GTX 1660 (厂商: Nvidia, 架构: Some(Turing), 显存: None MB, 独显: true)\n",
      " WARN 无法获取 NVIDIA 信息，nvidia-smi 可能未安装或不可用\n",
      " INFO 推荐使用 GPU: NVIDIA GeForce GTX 1660 (设备 ID: 0, 架构: Some(Turing))\n",
      " WARN CUDA 版本不兼容: 当前版本 None, 架构 Turing 需要 10.0 或更高版本\n",
  };
  std::size_t from = 0;
  for (const char* line : expected) {
    auto at = text.find(line, from);
    ASSERT_NE(at, std::string::npos) << "missing in order: " << line << "\n" << text;
    // Moving past the start of each match enforces the order while allowing other lines in
    // between. It also keeps the second run's "GPU 0" line from being looked for in the first
    // run's output.
    from = at + 1;
  }
  // One WARN per NVIDIA adapter without nvidia-smi.
  std::size_t warnings = 0;
  for (auto at = text.find("无法获取 NVIDIA 信息"); at != std::string::npos;
       at = text.find("无法获取 NVIDIA 信息", at + 1))
    ++warnings;
  // Both warnings come from the second detection; in the first one nvidia-smi answered.
  EXPECT_EQ(warnings, 2u);
}

}  // namespace
}  // namespace pelmora::core::speech::gpu
