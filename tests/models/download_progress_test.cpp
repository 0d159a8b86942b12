#include "models/download_progress.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "utils/json/json.hpp"

namespace pelmora::models {
namespace {

// The counts after which a download of `total` bytes in chunks of `chunk` bytes is reported.
std::vector<std::uint64_t> reported_counts(std::uint64_t total, std::uint64_t chunk) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t done = 0; done < total;) {
    std::uint64_t size = std::min(chunk, total - done);
    done += size;
    if (chunk_is_reported(done, total, static_cast<std::size_t>(size))) out.push_back(done);
  }
  return out;
}

TEST(DownloadProgress, ReportsEachCrossingOf102400BytesAndTheTotal) {
  // 65,536-byte chunks of a 300,000-byte file: after the 2nd, 4th and the short 5th chunk.
  EXPECT_EQ(reported_counts(300'000, 65'536), (std::vector<std::uint64_t>{131'072, 262'144, 300'000}));
  // A chunk that ends exactly on a multiple is reported (remainder 0 is below its length).
  EXPECT_EQ(reported_counts(204'800, 51'200), (std::vector<std::uint64_t>{102'400, 204'800}));
  EXPECT_TRUE(chunk_is_reported(102'400, 0, 1));
  // Chunks that stay between two multiples are not reported; nor is anything without a total but the multiples.
  EXPECT_EQ(reported_counts(250'000, 50'000), (std::vector<std::uint64_t>{150'000, 250'000}));
  EXPECT_FALSE(chunk_is_reported(50'000, 0, 50'000));
  EXPECT_TRUE(chunk_is_reported(150'000, 0, 50'000));
}

TEST(DownloadProgress, FractionInSinglePrecision) {
  EXPECT_EQ(float_shortest_text(download_fraction(131'072, 300'000)), "0.43690667");
  EXPECT_EQ(float_shortest_text(download_fraction(262'144, 300'000)), "0.87381333");
  EXPECT_EQ(download_fraction(300'000, 300'000), 1.0f);
  EXPECT_EQ(download_fraction(5'000, 0), 0.0f);  // no announced length
  EXPECT_EQ(dump_json(float_to_json(download_fraction(131'072, 300'000))), "0.43690667");
}

}  // namespace
}  // namespace pelmora::models
