/*
 * Pins down how CSV rows from wmic turn into a numbered device list, how NVIDIA entries then get
 * driver and CUDA versions from nvidia-smi, and which index is recommended. The AdapterListing
 * tests feed text straight to the parser and the keyword classifiers. The Detection tests put
 * scripted tools in place of the real ones, run the whole detection and compare the recorded
 * command lines, so the number and order of tool runs is part of the contract. Scripts must be
 * registered before detection is called.
 */
#include "core/speech/gpu/adapter_listing.hpp"

#include <gtest/gtest.h>

#include "core/speech/gpu/gpu_classify.hpp"
#include "core/speech/gpu/gpu_detection.hpp"
#include "support/fake_sysfs.hpp"
#include "support/scripts.hpp"
#include "support/temp_home.hpp"

namespace pelmora::core::speech::gpu {
namespace {

using testing::CannedTools;
using testing::TempHome;
using A = GpuArchitecture;
using V = GpuVendor;

struct Adapter {
  std::string name;
  // Unset and zero are different results here: an AdapterRAM of 0 leaves this unset, while "+5" is
  // a readable value that rounds down to 0 MB.
  std::optional<std::uint64_t> memory_mb;
  GpuVendor vendor;
  // Unset for adapters of other vendors. An NVIDIA adapter whose name matches no known generation
  // holds Unknown instead, so the two must not be merged in expectations.
  std::optional<GpuArchitecture> architecture;
  bool is_discrete;
};

// Reduces devices to the fields the tables compare and checks on the way what holds for any parsed
// list: ids equal the position in the result, not the row number, and versions are still unset
// because the parser does not ask nvidia-smi.
std::vector<Adapter> adapters_of(const std::vector<GpuDevice>& devices) {
  std::vector<Adapter> out;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const auto& d = devices[i];
    EXPECT_EQ(d.device_id, static_cast<std::int32_t>(i)) << *d.name;
    EXPECT_TRUE(d.available);
    EXPECT_FALSE(d.cuda_version || d.driver_version);
    out.push_back({d.name.value_or("?"), d.memory_mb, d.vendor, d.architecture, d.is_discrete});
  }
  return out;
}

// Needed by EXPECT_EQ on whole vectors, since the plain struct has no comparison of its own. It
// must stay in the same namespace as Adapter to be found from inside the standard library.
bool operator==(const Adapter& a, const Adapter& b) {
  return a.name == b.name && a.memory_mb == b.memory_mb && a.vendor == b.vendor && a.architecture == b.architecture &&
         a.is_discrete == b.is_discrete;
}
// GoogleTest looks this name up by argument type; without it a failing table would print the
// structs as raw bytes.
void PrintTo(const Adapter& a, std::ostream* os) {
  *os << "{" << a.name << ", " << (a.memory_mb ? std::to_string(*a.memory_mb) : "none") << ", " << vendor_name(a.vendor)
      << ", " << architecture_debug_text(a.architecture) << ", " << a.is_discrete << "}";
}

// Real listings start with an empty line and end every line in CR CR LF.
std::string listing(const std::vector<std::string>& rows) {
  // Columns come in this order whatever order the command asked for them, so a row is node, bytes,
  // name.
  std::string out = "\r\r\nNode,AdapterRAM,Name\r\r\n";
  for (const auto& row : rows) out += row + "\r\r\n";
  return out;
}

// Memory is bytes divided by 1048576, rounded down: 4293918720 gives 4095 and the largest 64-bit
// value gives 17592186044415. One more than that overflows and counts as unreadable, as do a minus
// sign, letters and inner spaces; outer spaces and a leading plus are accepted. A row is dropped
// when its name was already listed, and the next new name takes the next free id. Header rows are
// recognised in any letter case, and a name that is just "name" is dropped too.
TEST(AdapterListing, RowsBecomeAdapters) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Adapter> expected;
  } cases[] = {
      {"one NVIDIA card, AdapterRAM capped at 32 bits",
       listing({"DESKTOP-1,4293918720,NVIDIA GeForce RTX 3060"}),
       {{"NVIDIA GeForce RTX 3060", 4095, V::Nvidia, A::Ampere, true}}},
      {"a repeated name takes no number",
       listing({"PC,1073741824,Intel(R) UHD Graphics 630", "PC,1073741824,Intel(R) UHD Graphics 630",
                "PC,2147483648,AMD Radeon RX 6600"}),
       {{"Intel(R) UHD Graphics 630", 1024, V::Intel, std::nullopt, false},
        {"AMD Radeon RX 6600", 2048, V::Amd, std::nullopt, true}}},
      {"names compared byte for byte",
       listing({"PC,0,NVIDIA GeForce GTX 1660", "PC,0,nvidia geforce gtx 1660"}),
       {{"NVIDIA GeForce GTX 1660", std::nullopt, V::Nvidia, A::Turing, true},
        {"nvidia geforce gtx 1660", std::nullopt, V::Nvidia, A::Turing, true}}},
      {"a comma cuts the name",
       listing({"PC,1048576,AMD Radeon, Inc. Graphics"}),
       {{"AMD Radeon", 1, V::Amd, std::nullopt, true}}},
      {"unreadable memory leaves the adapter listed",
       listing({"PC,,Microsoft Basic Display Adapter", "PC,0,NVIDIA GeForce GTX 1080", "PC,abc,Radeon Pro",
                "PC,+5,Intel Iris Xe", "PC,+1073741824,Intel HD Graphics 520", "PC,18446744073709551615,Tesla T4",
                "PC,18446744073709551616,Quadro P400", "PC, 2097152 ,Matrox G200", "PC,-1,GeForce RTX 4090",
                "PC,2 097 152,RTX 5080"}),
       {{"Microsoft Basic Display Adapter", std::nullopt, V::Unknown, std::nullopt, false},
        {"NVIDIA GeForce GTX 1080", std::nullopt, V::Nvidia, A::Unknown, true},
        {"Radeon Pro", std::nullopt, V::Amd, std::nullopt, true},
        {"Intel Iris Xe", 0, V::Intel, std::nullopt, false},
        {"Intel HD Graphics 520", 1024, V::Intel, std::nullopt, false},
        {"Tesla T4", 17592186044415, V::Nvidia, A::Unknown, true},
        {"Quadro P400", std::nullopt, V::Nvidia, A::Unknown, true},
        {"Matrox G200", 2, V::Unknown, std::nullopt, false},
        {"GeForce RTX 4090", std::nullopt, V::Nvidia, A::AdaLovelace, true},
        {"RTX 5080", std::nullopt, V::Nvidia, A::Blackwell, true}}},
      {"blank, short, nameless and header lines are skipped",
       "\n  \t\r\nNODE,ADAPTERRAM,NAME\nPC,1024\nPC,1024,   \r\nPC,5,nAmE\nPC,1048576, Radeon \n,,Iris",
       {{"Radeon", 1, V::Amd, std::nullopt, true}, {"Iris", std::nullopt, V::Intel, std::nullopt, false}}},
      {"LF only, no final line feed",
       "Node,AdapterRAM,Name\nPC,3145728,NVIDIA RTX A2000",
       {{"NVIDIA RTX A2000", 3, V::Nvidia, A::Unknown, true}}},
      {"nothing", "", {}},
  };
  // The label goes into the failure message because the rows share one assertion.
  for (const auto& c : cases) EXPECT_EQ(adapters_of(parse_adapter_listing(c.text)), c.expected) << c.what;
}

// Calls the classifiers on bare names. Matching ignores case and does not need a space, so
// "rtx3070" is Ampere. The order of the keyword tests decides, not the position in the name: with
// both RTX 3090 and RTX 4090 present the result is AdaLovelace. For other vendors the architecture
// function returns Unknown; it is the parser that leaves the field unset for them.
TEST(AdapterListing, VendorAndGenerationByKeywordOrder) {
  struct Case {
    const char* name;
    GpuVendor vendor;
    GpuArchitecture architecture;
  } cases[] = {
      {"Intel(R) UHD Graphics 630", V::Intel, A::Unknown},
      {"AMD Radeon RX 6600", V::Amd, A::Unknown},
      {"NVIDIA GeForce GTX 1660 SUPER", V::Nvidia, A::Turing},
      {"NVIDIA GeForce GTX16 Ti", V::Nvidia, A::Turing},
      {"NVIDIA GeForce GTX 1080", V::Nvidia, A::Unknown},
      {"NVIDIA GeForce RTX 2080", V::Nvidia, A::Turing},
      {"nvidia geforce rtx3070", V::Nvidia, A::Ampere},
      {"NVIDIA RTX 3090 next to an RTX 4090", V::Nvidia, A::AdaLovelace},
      {"GeForce RTX 5090", V::Nvidia, A::Blackwell},
      {"Microsoft Basic Display Adapter", V::Unknown, A::Unknown},
      {"AMD Radeon RTX-alike", V::Nvidia, A::Unknown},  // the NVIDIA keywords are tested first
      {"Intel Arc with Iris", V::Intel, A::Unknown},
      {"Nvıdia card", V::Nvidia, A::Unknown},  // dotless i upper-cases to I
      {"Mobile Intel(R) 4 Series Express Chipset Family HD Graphics", V::Intel, A::Unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_gpu_vendor(c.name), c.vendor) << c.name;
    EXPECT_EQ(classify_gpu_architecture(c.name), c.architecture) << c.name;
  }
}

// Recorded calls show the tool name followed by its arguments in brackets. This is a vector
// because tests compare the complete call list and append the expected nvidia-smi runs to a copy.
const std::vector<std::string> kListingCall = {
    "wmic [path] [win32_VideoController] [get] [Name,AdapterRAM] [/format:csv]"};
const std::string kDriverCall = "nvidia-smi [--query-gpu=driver_version] [--format=csv,noheader,nounits]";
const std::string kCudaCall = "nvidia-smi [--query-gpu=cuda_version] [--format=csv,noheader,nounits]";
// Run without arguments, hence no brackets. It is expected only when the CUDA query gave no usable
// answer.
const std::string kPlainCall = "nvidia-smi";

// Gives each test its own scripted tools and a sysfs tree without adapters, so results do not
// depend on the cards of the machine running the tests.
class Detection : public ::testing::Test {
 protected:
  // Must stay the first member: the two below build their paths from it during construction and
  // are destroyed before it.
  TempHome home;
  CannedTools tools{home.dir() / "tools"};
  testing::FakeSysfs no_adapters{home.dir() / "sys"};

  // The unset key lets the one answer serve whatever arguments are passed. A non-zero exit code
  // still prints the rows, which makes it possible to show that output of a failed run is ignored.
  void wmic(const std::vector<std::string>& rows, int exit_code = 0) {
    tools.add("wmic", {{std::nullopt, listing(rows), exit_code}});
  }
  // Answers are keyed by the query argument, and the empty key stands for the run without
  // arguments. The driver query always exits with 0; the exit codes of the other two can be set.
  void nvidia_smi(const std::string& driver, const std::string& cuda, const std::string& plain = "", int cuda_exit = 0,
                  int plain_exit = 0) {
    tools.add("nvidia-smi", {{"--query-gpu=driver_version", driver, 0},
                             {"--query-gpu=cuda_version", cuda, cuda_exit},
                             {"", plain, plain_exit}});
  }
};

TEST_F(Detection, WithoutTheListingToolOrASysfsAdapterNothingIsFoundAndNvidiaSmiNeverRuns) {
  nvidia_smi("551.23\n", "12.4\n");
  // A render node is not a card, so the sysfs fallback that runs when wmic is absent still finds
  // nothing.
  no_adapters.add_entry("renderD128");
  auto detection = detect_and_recommend_gpu();
  EXPECT_TRUE(detection.devices.empty());
  EXPECT_FALSE(detection.recommended_device);
  EXPECT_FALSE(detection.gpu_available);
  EXPECT_EQ(detection.fallback_reason, "未检测到任何 GPU 设备");
  // The scripted nvidia-smi would have answered, so an empty list proves that it is asked only
  // once an adapter has been found.
  EXPECT_TRUE(tools.calls().empty());
}

// The row is well formed, so the exit code alone is what empties the result. nvidia-smi is not
// reached either.
TEST_F(Detection, AFailingListingCountsAsNoAdapter) {
  wmic({"PC,4293918720,NVIDIA GeForce RTX 3060"}, 1);
  nvidia_smi("551.23\n", "12.4\n");
  auto detection = detect_and_recommend_gpu();
  EXPECT_TRUE(detection.devices.empty());
  EXPECT_EQ(detection.fallback_reason, "未检测到任何 GPU 设备");
  EXPECT_EQ(tools.calls(), kListingCall);
}

TEST_F(Detection, NvidiaAdaptersGetTheDriversVersionsAndAreRecommended) {
  wmic({"PC,1073741824,Intel(R) UHD Graphics 630", "PC,4293918720,NVIDIA GeForce RTX 3060"});
  nvidia_smi("551.23\n", "12.4\n");
  auto detection = detect_and_recommend_gpu();
  ASSERT_EQ(detection.devices.size(), 2u);
  // An index into devices. The NVIDIA adapter wins although the Intel one is listed before it.
  EXPECT_EQ(detection.recommended_device, 1u);
  EXPECT_TRUE(detection.gpu_available);
  EXPECT_FALSE(detection.fallback_reason);
  EXPECT_FALSE(detection.devices[0].driver_version || detection.devices[0].cuda_version);
  EXPECT_EQ(detection.devices[1].driver_version, "551.23");
  EXPECT_EQ(detection.devices[1].cuda_version, "12.4");
  std::vector<std::string> calls = kListingCall;
  // The CUDA query gave a usable version, so the plain run must not appear here.
  calls.insert(calls.end(), {kDriverCall, kCudaCall});
  EXPECT_EQ(tools.calls(), calls);
}

TEST_F(Detection, EachNvidiaAdapterAsksAgainAndMultiLineAnswersStayWhole) {
  wmic({"PC,0,NVIDIA GeForce RTX 4090", "PC,0,NVIDIA GeForce RTX 3060"});
  // Only the outer white space is trimmed; the line break between the two answers stays, including
  // its carriage return in the driver's case.
  nvidia_smi(" 551.23\r\n551.23\r\n", "12.4\n12.4\n");
  auto detection = detect_and_recommend_gpu();
  ASSERT_EQ(detection.devices.size(), 2u);
  for (const auto& device : detection.devices) {
    EXPECT_EQ(device.driver_version, "551.23\r\n551.23");
    EXPECT_EQ(device.cuda_version, "12.4\n12.4");
  }
  EXPECT_EQ(detection.recommended_device, 0u);
  std::vector<std::string> calls = kListingCall;
  // Answers are not shared between adapters: two NVIDIA entries cost two full rounds of queries.
  calls.insert(calls.end(), {kDriverCall, kCudaCall, kDriverCall, kCudaCall});
  EXPECT_EQ(tools.calls(), calls);
}

// A CUDA answer is refused when it is N/A, blank after trimming or comes with a failing exit code,
// even if it looks like a version ("12.9" with exit 1). The plain output is then searched for its
// first mention of the label. That mention settles the outcome: without a colon or a value the
// version stays unset, and later lines are not tried. The value runs from the first visible
// character to the next white space, so "12.6|x y" yields "12.6|x".
TEST_F(Detection, CudaFallsBackToThePlainTable) {
  const std::string table =
      "+-----------------------------------------------------------------------------+\n"
      "| NVIDIA-SMI 551.23       Driver Version: 551.23       CUDA Version: 12.4     |\n"
      "| CUDA Version: 99.9 on a later line is not read                              |\n";
  struct Case {
    const char* what;
    std::string cuda;
    int cuda_exit;
    std::string plain;
    int plain_exit;
    std::optional<std::string> expected;
  } cases[] = {
      {"N/A", "N/A\n", 0, table, 0, "12.4"},
      {"query fails", "12.9\n", 1, table, 0, "12.4"},
      {"empty answer", " \n", 0, table, 0, "12.4"},
      {"plain run fails too", "N/A", 0, table, 1, std::nullopt},
      {"first mention without a colon decides", "N/A", 0, "CUDA Version 12.1\nCUDA Version: 12.2\n", 0, std::nullopt},
      {"label without a value", "N/A", 0, "| CUDA Version:    \n", 0, std::nullopt},
      {"value up to the next white space", "N/A", 0, "CUDA Version:\t12.6|x y\n", 0, "12.6|x"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A fresh directory per case keeps scripts and recorded calls from leaking into the next one.
    // This set is created while the fixture's own is alive and is the one detection runs.
    CannedTools tools_here{home.dir() / std::to_string(n++)};
    tools_here.add("wmic", {{std::nullopt, listing({"PC,0,NVIDIA GeForce RTX 3060"}), 0}});
    tools_here.add("nvidia-smi", {{"--query-gpu=driver_version", "551.23", 0},
                                  {"--query-gpu=cuda_version", c.cuda, c.cuda_exit},
                                  {"", c.plain, c.plain_exit}});
    auto detection = detect_and_recommend_gpu();
    ASSERT_EQ(detection.devices.size(), 1u) << c.what;
    EXPECT_EQ(detection.devices[0].cuda_version, c.expected) << c.what;
    EXPECT_EQ(detection.devices[0].driver_version, "551.23") << c.what;
    std::vector<std::string> calls = kListingCall;
    // The plain run is made once in each of these cases, including those where it does not help.
    calls.insert(calls.end(), {kDriverCall, kCudaCall, kPlainCall});
    EXPECT_EQ(tools_here.calls(), calls) << c.what;
  }
}

// A missing nvidia-smi costs the adapter its versions but neither its place in the list nor the
// recommendation.
TEST_F(Detection, WithoutNvidiaSmiTheAdapterKeepsNoVersions) {
  wmic({"PC,0,NVIDIA GeForce RTX 3060"});
  auto detection = detect_and_recommend_gpu();
  ASSERT_EQ(detection.devices.size(), 1u);
  EXPECT_FALSE(detection.devices[0].cuda_version || detection.devices[0].driver_version);
  EXPECT_EQ(detection.recommended_device, 0u);
}

// The two versions are independent: failing to find CUDA in either place does not discard the
// driver version already read.
TEST_F(Detection, OnlyADriverVersionIsKeptAlone) {
  wmic({"PC,0,NVIDIA GeForce RTX 3060"});
  nvidia_smi("551.23", "N/A", "no table here", 0, 0);
  auto detection = detect_and_recommend_gpu();
  EXPECT_EQ(detection.devices[0].driver_version, "551.23");
  EXPECT_FALSE(detection.devices[0].cuda_version);
}

// Vendor rank comes first and list order breaks ties: with AMD cards at 1 and 2 the result is 1.
// With neither NVIDIA nor AMD present, index 0 is taken, whatever its vendor. An empty list gives
// no index.
TEST_F(Detection, RecommendationPrefersNvidiaThenAmdThenTheFirst) {
  struct Case {
    std::vector<std::string> rows;
    std::size_t expected;
  } cases[] = {
      {{"PC,0,Intel(R) UHD Graphics 630", "PC,0,AMD Radeon RX 6600", "PC,0,NVIDIA GeForce GTX 1080"}, 2},
      {{"PC,0,Intel(R) UHD Graphics 630", "PC,0,AMD Radeon RX 6600", "PC,0,Radeon Pro"}, 1},
      {{"PC,0,Microsoft Basic Display Adapter", "PC,0,Intel(R) UHD Graphics 630"}, 0},
  };
  for (const auto& c : cases) {
    std::vector<GpuDevice> devices = parse_adapter_listing(listing(c.rows));
    EXPECT_EQ(recommended_device(devices), c.expected);
  }
  EXPECT_FALSE(recommended_device({}));
  wmic({"PC,0,Intel(R) UHD Graphics 630"});
  auto only_intel = detect_and_recommend_gpu();
  EXPECT_EQ(only_intel.recommended_device, 0u);
  EXPECT_TRUE(only_intel.gpu_available);
  EXPECT_EQ(tools.calls(), kListingCall);  // no NVIDIA adapter: nvidia-smi is not run
}

TEST_F(Detection, OutputIsDecodedWithReplacementCharacters) {
  // The byte ff can never occur in UTF-8, and e4 b8 is a three-byte sequence cut short by the line
  // end. Each of the two becomes one replacement character, so the truncated pair yields one and
  // not two.
  tools.add("wmic", {{std::nullopt, "\r\r\nNode,AdapterRAM,Name\r\r\nPC,0,Intel\xff HD Graphics \xe4\xb8\r\r\n", 0}});
  auto devices = detect_gpus();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].name, "Intel\xef\xbf\xbd HD Graphics \xef\xbf\xbd");
  // Damaged bytes do not stop the keyword match on the rest of the name.
  EXPECT_EQ(devices[0].vendor, GpuVendor::Intel);
}

}  // namespace
}  // namespace pelmora::core::speech::gpu
