/*
 * Covers three steps between a detected adapter and usable settings: turning a device into the
 * text-based info record, deriving threads, memory limit and batch size from its memory, and
 * validating a chosen configuration against it. The first two are plain value mappings. Validation
 * reports just the first broken rule, so its tests depend on the order of the checks.
 */
#include "core/speech/gpu/gpu_config.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace pelmora::core::speech::gpu {
namespace {

// Sets just the two fields that the recommendation and validation tables vary.
GpuInfo adapter(bool available, std::optional<std::uint64_t> memory_mb) {
  GpuInfo info;
  info.available = available;
  info.memory_mb = memory_mb;
  return info;
}

// Tiers start at 8192, 6144, 4096 and 2048 MB, lower bound included. The limit is 70 percent in
// the upper two, 60 percent in the next and half in the last, always rounded down: 8192 gives 5734
// and 8191 gives 5733, while 4096 gives 2457 and 4095 gives 2047. Below 2048 the result is the CPU
// setting with limit 0, and unset memory counts the same as 0. An unavailable adapter gets the CPU
// setting whatever its memory.
TEST(RecommendedGpuConfig, FirstMatchingTierWins) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    bool available;
    std::optional<std::uint64_t> memory;
    std::uint32_t threads;
    std::uint64_t limit;
    std::uint32_t batch;
    const char* reason;
  } cases[] = {
      {true, kMax, 8, 12912720851596686130u, 4, "高性能配置（8GB+ 显存）"},
      {true, 8192, 8, 5734, 4, "高性能配置（8GB+ 显存）"},
      {true, 8191, 6, 5733, 2, "推荐配置（6GB 显存）"},
      {true, 6144, 6, 4300, 2, "推荐配置（6GB 显存）"},
      {true, 4096, 4, 2457, 1, "标准配置（4GB 显存）"},
      {true, 4095, 2, 2047, 1, "低显存配置（2GB 显存）"},
      {true, 2048, 2, 1024, 1, "低显存配置（2GB 显存）"},
      {true, 2047, 4, 0, 1, "显存不足，建议使用 CPU 模式"},
      {true, 0, 4, 0, 1, "显存不足，建议使用 CPU 模式"},
      {true, std::nullopt, 4, 0, 1, "显存不足，建议使用 CPU 模式"},
      {false, 8192, 4, 0, 1, "GPU 不可用，使用 CPU 模式"},
      {false, std::nullopt, 4, 0, 1, "GPU 不可用，使用 CPU 模式"},
  };
  for (const auto& c : cases) {
    auto got = recommend_gpu_config(adapter(c.available, c.memory));
    const std::string what = c.memory ? std::to_string(*c.memory) : "null";
    EXPECT_EQ(got.threads, c.threads) << what;
    EXPECT_EQ(got.memory_limit_mb, c.limit) << what;
    EXPECT_EQ(got.batch_size, c.batch) << what;
    EXPECT_EQ(got.reason, c.reason) << what;
  }
}

// The shares are the exact whole-number quotients, also where the product
// would pass 64 bits.
TEST(RecommendedGpuConfig, SharesAreExactQuotients) {
  const std::uint64_t samples[] = {8192,
                                   8193,
                                   9999,
                                   6144,
                                   6151,
                                   4096,
                                   4199,
                                   1ull << 40,
                                   (1ull << 58) + 99,
                                   263524580736522155ull,
                                   18446744073709551515ull,
                                   std::numeric_limits<std::uint64_t>::max() - 1};
  for (std::uint64_t m : samples) {
    auto got = recommend_gpu_config(adapter(true, m));
    // Two shares suffice because no sample lies below 4096, where the half share would apply.
    const unsigned percent = m >= 6144 ? 70 : 60;
    // The product is formed in 128 bits: from (1 << 58) + 99 on, multiplying by 70 no longer fits
    // in 64.
    const auto exact = static_cast<std::uint64_t>(static_cast<unsigned __int128>(m) * percent / 100);
    EXPECT_EQ(got.memory_limit_mb, exact) << m;
  }
}

// The order is: disabled passes at once, then availability, memory limit, threads, batch size.
// Several failing rows break later rules as well, so the message proves which check ran first.
// Unset memory counts as 0, so even a limit of 1 MB is too much, while a limit equal to the memory
// passes and 0 passes on an adapter with no memory.
TEST(ValidateGpuConfig, RulesInOrder) {
  struct Case {
    GpuConfig config;
    GpuInfo gpu;
    std::optional<std::string> error;
  } cases[] = {
      {{false, 0, 999999, 0}, adapter(false, std::nullopt), std::nullopt},
      {{true, 33, 99999, 0}, adapter(false, 8192), "GPU 不可用，无法启用 GPU 加速"},
      {{true, 33, 8193, 0}, adapter(true, 8192), "显存限制 (8193 MB) 超过可用显存 (8192 MB)"},
      {{true, 4, 1, 1}, adapter(true, std::nullopt), "显存限制 (1 MB) 超过可用显存 (0 MB)"},
      {{true, 4, 8192, 1}, adapter(true, 8192), std::nullopt},
      {{true, 33, 0, 0}, adapter(true, 8192), "线程数必须在 1-32 之间"},
      {{true, 0, 0, 1}, adapter(true, 8192), "线程数必须在 1-32 之间"},
      {{true, 32, 0, 0}, adapter(true, 8192), "批处理大小必须在 1-16 之间"},
      {{true, 1, 0, 17}, adapter(true, 8192), "批处理大小必须在 1-16 之间"},
      {{true, 1, 0, 16}, adapter(true, 0), std::nullopt},
      {{true, 1, std::numeric_limits<std::uint64_t>::max(), 1},
       adapter(true, std::numeric_limits<std::uint64_t>::max()),
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto verdict = validate_gpu_config(c.config, c.gpu);
    if (c.error) {
      // Stops the test here on an unexpected success, so error() is not read from a verdict that
      // has none.
      ASSERT_FALSE(verdict.ok()) << *c.error;
      EXPECT_EQ(verdict.error(), *c.error);
    } else {
      EXPECT_TRUE(verdict.ok()) << verdict.error();
    }
  }
}

// Vendor and architecture turn into display text while the other fields carry over. Fields unset
// in the device stay unset, with no placeholder such as "Unknown".
TEST(GpuInfo, FromADetectedAdapter) {
  GpuDevice d;
  d.available = true;
  d.name = "NVIDIA GeForce RTX 4070";
  d.memory_mb = 4095;
  d.cuda_version = "12.4";
  d.device_id = 2;
  d.vendor = GpuVendor::Nvidia;
  d.architecture = GpuArchitecture::AdaLovelace;
  d.is_discrete = true;
  auto info = to_gpu_info(d);
  EXPECT_TRUE(info.available);
  EXPECT_EQ(info.name, d.name);
  EXPECT_EQ(info.memory_mb, 4095u);
  EXPECT_EQ(info.cuda_version, "12.4");
  EXPECT_FALSE(info.driver_version);
  EXPECT_EQ(info.device_id, 2);
  EXPECT_EQ(info.vendor, "Nvidia");
  EXPECT_EQ(info.architecture, "Ada Lovelace");
  EXPECT_TRUE(info.is_discrete);

  GpuDevice intel;
  intel.vendor = GpuVendor::Intel;
  // A device is unavailable until marked otherwise, and the conversion does not change that.
  auto plain = to_gpu_info(intel);
  EXPECT_FALSE(plain.available);
  EXPECT_EQ(plain.vendor, "Intel");
  EXPECT_FALSE(plain.architecture);
  EXPECT_FALSE(plain.name);
}

}  // namespace
}  // namespace pelmora::core::speech::gpu
