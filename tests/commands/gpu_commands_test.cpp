/*
 * Calls the GPU commands by name with JSON arguments and compares their answers and refusals,
 * mostly as whole texts. Detection tests replace its inputs: canned tools play back recorded
 * output and a fake sysfs tree stands in for the machine's adapters, both below a temporary home.
 * The recommendation and validation tests feed adapter records straight in, written as objects or
 * as positional arrays. The device id tests start the data layer first and then follow a saved
 * value into memory, the database row and the log, also while another connection holds the write
 * lock. The last test runs the built executable and expects the same JSON followed by a newline.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "app/data_layer.hpp"
#include "data/config_manager.hpp"
#include "data/database.hpp"
#include "data/store_settings.hpp"
#include "support/call_command.hpp"
#include "support/data_service_env.hpp"
#include "support/fake_sysfs.hpp"
#include "support/run_pelmora.hpp"
#include "support/scripts.hpp"
#include "support/sqlite_peek.hpp"
#include "support/temp_home.hpp"
#include "utils/files/sqlite.hpp"
#include "utils/json/json_parse.hpp"
#include "utils/log/log_writer.hpp"
#include "utils/log/logger.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::commands {
namespace {

using testing::CannedTools;
using testing::invoke_command;
using testing::TempHome;

// Canned CSV from the listing tool, with its leading blank line and doubled carriage returns,
// which the parser has to cope with. Memory is given in bytes and answered in MB: 134217728 /
// 1048576 = 128 and 4293918720 / 1048576 = 4095, the two memory_mb values in kDetected.
const std::string kListing =
    "\r\r\nNode,AdapterRAM,Name\r\r\nPC,134217728,Intel(R) UHD Graphics 630\r\r\n"
    "PC,4293918720,NVIDIA GeForce RTX 3060\r\r\n";

// The answer expected for kListing together with the canned version tool. The driver and CUDA
// versions go to the discrete adapter and stay null for the integrated one. Device 1 is
// recommended although device 0 is listed first, and the report describes that recommended device.
const std::string kDetected =
    R"({"devices":[)"
    R"({"available":true,"name":"Intel(R) UHD Graphics 630","memory_mb":128,"cuda_version":null,)"
    R"("driver_version":null,"device_id":0,"vendor":"Intel","architecture":null,"is_discrete":false},)"
    R"({"available":true,"name":"NVIDIA GeForce RTX 3060","memory_mb":4095,"cuda_version":"12.4",)"
    R"("driver_version":"551.23","device_id":1,"vendor":"Nvidia","architecture":"Ampere","is_discrete":true}],)"
    R"("recommended_device":1,"gpu_available":true,"fallback_reason":null,"compatibility_report":)"
    R"("GPU: NVIDIA GeForce RTX 3060\n厂商: Nvidia\n架构: Ampere\n显存: 4095 MB\n驱动版本: 551.23\n)"
    R"(CUDA 版本: 12.4\n\n兼容性: ✓ 兼容\n所需 CUDA 版本: 11.0\n"})";

// With no adapter the answer is still a success: the device list is empty, fallback_reason carries
// the explanation, and the recommendation and report are null.
const std::string kNothingDetected = R"({"devices":[],"recommended_device":null,"gpu_available":false,)"
                                     R"("fallback_reason":"未检测到任何 GPU 设备","compatibility_report":null})";

// Gives each test its own home, canned tools and fake sysfs. The tools and the sysfs tree take
// their folders from home.dir(), and members are constructed in declaration order, so home has to
// stay declared first.
class GpuCommands : public ::testing::Test {
 protected:
  // A canned reply is made of the argument it answers to, the output and the exit code. The
  // version tool needs two replies because driver and CUDA version are asked for in separate runs.
  void canned_adapters() {
    tools.add("wmic", {{"path", kListing, 0}});
    tools.add("nvidia-smi", {{"--query-gpu=driver_version", "551.23\n", 0}, {"--query-gpu=cuda_version", "12.4\n", 0}});
  }
  // Answers the command's JSON as text. On failure it records the error and returns an empty
  // string instead of reading a value that is not there, so the test goes on to its own
  // comparison.
  std::string ok(const std::string& name, const Json& args = Json::object()) {
    auto answer = invoke_command(name, args);
    EXPECT_TRUE(answer.ok()) << name << ": " << answer.error();
    return answer.ok() ? dump_json(*answer) : "";
  }
  // Takes the arguments as text, because some refusals depend on input that a built Json object
  // would not hold, such as the same key twice. Returns the error text, or an empty string if the
  // command unexpectedly succeeds.
  std::string refused(const std::string& name, const std::string& args_text) {
    auto parsed = parse_json(args_text);
    EXPECT_TRUE(parsed.ok());
    auto answer = testing::call_command(command_table(), name, *parsed);
    EXPECT_FALSE(answer.ok()) << name << " " << args_text;
    return answer.ok() ? "" : answer.error();
  }

  TempHome home;
  CannedTools tools{home.dir() / "tools"};
  testing::FakeSysfs sysfs{home.dir() / "sys"};  // no adapter unless a test adds one
};

TEST_F(GpuCommands, DetectionWithTheReportOfTheRecommendedAdapter) {
  canned_adapters();
  EXPECT_EQ(ok("detect_gpu_info"), kDetected);
}

TEST_F(GpuCommands, WithoutTheListingToolOrAnySysfsAdapterNothingIsFound) {
  tools.add("nvidia-smi", {{std::nullopt, "12.4", 0}});
  EXPECT_EQ(ok("detect_gpu_info"), kNothingDetected);
  // The single probe answers a flat record even when nothing was found: available is false, the
  // details are null and device_id is still 0.
  EXPECT_EQ(ok("detect_gpu"),
            R"({"available":false,"name":null,"memory_mb":null,"cuda_version":null,"driver_version":null,)"
            R"("device_id":0})");
  // The version tool is present here, yet neither command started it: without an adapter there is
  // nothing to ask versions for.
  EXPECT_TRUE(tools.calls().empty());
}

// The names now come from the vendor and device ids in the sysfs entries. No memory size is found
// this way, so memory_mb is null and the report leaves out its memory line, while the versions
// still come from the canned tool.
TEST_F(GpuCommands, WithoutTheListingToolTheSysfsAdaptersAreDetected) {
  sysfs.add({"card0", "0x8086", "0x3e92", "0x030000", "i915", std::nullopt});
  sysfs.add({"card1", "0x10de", "0x2504", "0x030000", "nvidia", std::nullopt});
  tools.add("nvidia-smi", {{"--query-gpu=driver_version", "551.23\n", 0}, {"--query-gpu=cuda_version", "12.4\n", 0}});
  EXPECT_EQ(ok("detect_gpu_info"),
            R"({"devices":[)"
            R"({"available":true,"name":"Intel Corporation CoffeeLake-S GT2 [UHD Graphics 630]","memory_mb":null,)"
            R"("cuda_version":null,"driver_version":null,"device_id":0,"vendor":"Intel","architecture":null,)"
            R"("is_discrete":false},)"
            R"({"available":true,"name":"NVIDIA Corporation GA106 [GeForce RTX 3060 Lite Hash Rate]","memory_mb":null,)"
            R"("cuda_version":"12.4","driver_version":"551.23","device_id":1,"vendor":"Nvidia","architecture":"Ampere",)"
            R"("is_discrete":true}],"recommended_device":1,"gpu_available":true,"fallback_reason":null,)"
            R"("compatibility_report":"GPU: NVIDIA Corporation GA106 [GeForce RTX 3060 Lite Hash Rate]\n厂商: Nvidia\n)"
            R"(架构: Ampere\n驱动版本: 551.23\nCUDA 版本: 12.4\n\n兼容性: ✓ 兼容\n所需 CUDA 版本: 11.0\n"})");
  // The single probe takes the first adapter, card0, and not the recommended one, so its answer
  // differs from recommended_device above.
  EXPECT_EQ(ok("detect_gpu"),
            R"({"available":true,"name":"Intel Corporation CoffeeLake-S GT2 [UHD Graphics 630]","memory_mb":null,)"
            R"("cuda_version":null,"driver_version":null,"device_id":0})");
}

// The tool prints a usable name but exits with 5, and the name still counts. The header line is
// skipped and the trailing blanks and carriage returns are trimmed off.
TEST_F(GpuCommands, QuickProbeTakesTheFirstNameEvenWhenTheToolFails) {
  tools.add("wmic", {{"path", "Name  \r\r\nNVIDIA GeForce RTX 3060  \r\r\n\r\r\n", 5}});
  EXPECT_EQ(ok("detect_gpu"),
            R"({"available":true,"name":"NVIDIA GeForce RTX 3060","memory_mb":null,"cuda_version":null,)"
            R"("driver_version":null,"device_id":0})");
}

TEST_F(GpuCommands, RecommendedConfigurationFromTheAdapterRecord) {
  const Json adapter = {{"available", true},
                        {"device_id", 0},
                        {"is_discrete", true},
                        {"memory_mb", std::numeric_limits<std::uint64_t>::max()}};
  EXPECT_EQ(
      ok("get_recommended_gpu_config", {{"gpuInfo", adapter}}),
      R"({"threads":8,"memory_limit_mb":12912720851596686130,"batch_size":4,"reason":"高性能配置（8GB+ 显存）"})");
  // A record may also arrive as an array whose values stand in the field order of kDetected's
  // devices: here memory_mb is the third value, device_id the sixth and is_discrete the last.
  EXPECT_EQ(ok("get_recommended_gpu_config",
               {{"gpuInfo", Json::array({true, nullptr, 6144, nullptr, nullptr, 0, "Nvidia", nullptr, true})}}),
            R"({"threads":6,"memory_limit_mb":4300,"batch_size":2,"reason":"推荐配置（6GB 显存）"})");
  // The repeated key has to survive parsing for the command to refuse it; a parser that kept just
  // one of the two would hide the mistake.
  EXPECT_EQ(refused("get_recommended_gpu_config", R"({"gpuInfo":{"available":true,"device_id":0,"device_id":1,)"
                                                  R"("is_discrete":true}})"),
            "invalid args `gpuInfo` for command `get_recommended_gpu_config`: duplicate field `device_id`");
  EXPECT_EQ(refused("get_recommended_gpu_config", R"({"gpuInfo":{"available":true,"device_id":0,"is_discrete":true,)"
                                                  R"("memory_mb":-1}})"),
            "invalid args `gpuInfo` for command `get_recommended_gpu_config`: invalid value: integer `-1`, expected "
            "u64");
}

TEST_F(GpuCommands, ValidationReadsTheConfigurationFirstThenAppliesTheRules) {
  EXPECT_EQ(refused("validate_gpu_config", "{}"),
            "invalid args `config` for command `validate_gpu_config`: command validate_gpu_config missing required "
            "key config");
  // The config is readable this time, so the error moves on to gpuInfo. Its 0 is not complained
  // about, since the rules run after both arguments have been read.
  EXPECT_EQ(refused("validate_gpu_config", R"({"config":[true,4,0,1],"gpuInfo":{"available":true}})"),
            "invalid args `gpuInfo` for command `validate_gpu_config`: missing field `device_id`");
  const Json gpu = {{"available", true}, {"device_id", 0}, {"is_discrete", true}, {"memory_mb", 4096}};
  EXPECT_EQ(ok("validate_gpu_config", {{"config", Json::array({true, 8, 4096, 2})}, {"gpuInfo", gpu}}), "true");
  // With the first value false the same kind of out-of-range numbers pass, so the limits apply to
  // an enabled configuration.
  EXPECT_EQ(ok("validate_gpu_config", {{"config", Json::array({false, 0, 99999, 0})}, {"gpuInfo", gpu}}), "true");
  // 33 is one above the allowed thread count. The zeros behind it are not mentioned, because the
  // first broken rule ends the validation.
  auto answer = invoke_command("validate_gpu_config", {{"config", Json::array({true, 33, 0, 0})}, {"gpuInfo", gpu}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "线程数必须在 1-32 之间");
}

TEST_F(GpuCommands, DeviceIdNeedsTheDataLayer) {
  EXPECT_EQ(refused("save_gpu_device_id", R"({"deviceId":2})"), "配置管理器未初始化");
  // 2147483648 is one more than an i32 can hold. The range error comes back although the data
  // layer is not running, so arguments are read before that is checked.
  EXPECT_EQ(refused("save_gpu_device_id", R"({"deviceId":2147483648})"),
            "invalid args `deviceId` for command `save_gpu_device_id`: invalid value: integer `2147483648`, expected "
            "i32");
  EXPECT_FALSE(std::filesystem::exists(data::database_path()));
}

// Reads the stored value past the commands, straight from the database file. The key is pasted
// into the SQL text, so it must not contain a quote. The result is a list of rows with one column
// each.
std::vector<std::vector<std::string>> rows(const std::string& key) {
  return testing::query_rows(data::database_path(), "SELECT value FROM config WHERE key = '" + key + "'");
}

TEST_F(GpuCommands, SavedDeviceIdReachesRowMemoryAndLog) {
  log::init_logger();
  ASSERT_TRUE(app::init_data_layer().ok());
  EXPECT_EQ(ok("save_gpu_device_id", {{"deviceId", -3}}), "null");
  EXPECT_EQ(data::current_settings()->gpu_device_id, -3);
  EXPECT_EQ(rows("gpu_device_id"), (std::vector<std::vector<std::string>>{{"-3"}}));
  EXPECT_EQ(rows("theme"), (std::vector<std::vector<std::string>>{{"system"}}));  // every row is written
  // Log lines reach the file some time after the command has answered, so the folder may be read
  // only once the writer reports them written.
  ASSERT_TRUE(log::active_writer()->wait_until_written(std::chrono::seconds(60)));
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(home.root() / "logs"))
    text += testing::read_file(entry.path());
  EXPECT_NE(text.find(" INFO 已保存 GPU 设备 ID: -3\n"), std::string::npos) << text;
}

// Another connection holds the store's write lock.
class HeldStore {
 public:
  // BEGIN IMMEDIATE takes SQLite's write lock at once, without changing a row. The zero timeout
  // makes a lock held elsewhere show up as a failure here rather than as a wait.
  HeldStore() {
    auto opened = sqlite::Connection::open(data::database_path(), std::chrono::milliseconds(0));
    EXPECT_TRUE(opened.ok());
    connection_ = std::move(*opened);
    EXPECT_TRUE(connection_.execute("BEGIN IMMEDIATE").ok());
  }
  void release() { EXPECT_TRUE(connection_.execute("ROLLBACK").ok()); }

 private:
  sqlite::Connection connection_;
};

TEST_F(GpuCommands, ABusyStoreAnswersItsTextAndChangesNothing) {
  data::StoreSettings store;
  // The lock is held until the refusal has come back, so this timeout decides how long the command
  // waits before it gives up.
  store.busy_timeout = std::chrono::milliseconds(50);
  install_settings(store);
  ASSERT_TRUE(app::init_data_layer().ok());
  ASSERT_EQ(ok("save_gpu_device_id", {{"deviceId", 1}}), "null");
  // Taken after the first save, which needs the write lock itself. That save leaves 1 in memory
  // and in the row, so a refused 2 that leaked into either place would show.
  HeldStore held;
  EXPECT_EQ(refused("save_gpu_device_id", R"({"deviceId":2})"), "数据库错误: 查询失败: database is locked");
  held.release();
  EXPECT_EQ(data::current_settings()->gpu_device_id, 1);
  EXPECT_EQ(rows("gpu_device_id"), (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST_F(GpuCommands, ASettingSavedMeanwhileIsKept) {
  data::StoreSettings store;
  // Far longer than the 100 ms hold below, so both writers outlast the lock instead of answering
  // that the database is locked.
  store.busy_timeout = std::chrono::seconds(30);
  install_settings(store);
  ASSERT_TRUE(app::init_data_layer().ok());
  HeldStore held;  // both writers wait on the file
  auto device = std::async(std::launch::async, [this] { return ok("save_gpu_device_id", {{"deviceId", 4}}); });
  auto theme = std::async(std::launch::async, [this] {
    return ok("set_setting", {{"key", "theme"}, {"value", "dark"}});
  });
  // Gives both threads time to reach the locked file. A save writes every settings row, so a
  // writer that used values read before its wait would put back the other one's old value.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Must come before the get() calls, which otherwise would wait for writers that are themselves
  // waiting for this lock.
  held.release();
  EXPECT_EQ(device.get(), "null");
  EXPECT_EQ(theme.get(), "null");
  auto settings = *data::current_settings();
  EXPECT_EQ(settings.gpu_device_id, 4);
  EXPECT_EQ(settings.theme, "dark");
  EXPECT_EQ(rows("gpu_device_id"), (std::vector<std::vector<std::string>>{{"4"}}));
  EXPECT_EQ(rows("theme"), (std::vector<std::vector<std::string>>{{"dark"}}));
}

TEST(GpuThroughTheExecutable, CannedAdaptersAndNone) {
  TempHome home;
  {
    // The inner block ends these tools before no_tools is set up below, so the two sets never
    // overlap.
    CannedTools tools(home.dir() / "tools");
    tools.add("wmic", {{"path", kListing, 0}});
    tools.add("nvidia-smi", {{"--query-gpu=driver_version", "551.23\n", 0}, {"--query-gpu=cuda_version", "12.4\n", 0}});
    auto run = testing::invoke_pelmora("detect_gpu_info");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, kDetected + "\n");
  }
  // Without the tools the executable reads this machine's own sysfs, as detection here does.
  CannedTools no_tools(home.dir() / "none");
  auto run = testing::invoke_pelmora("detect_gpu_info");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The adapters of this machine are unknown to the test, so the expected text comes from running
  // the same detection inside the test process.
  auto here = testing::invoke_command("detect_gpu_info", Json::object());
  ASSERT_TRUE(here.ok()) << here.error();
  EXPECT_EQ(run.out, dump_json(*here) + "\n");
}

}  // namespace
}  // namespace pelmora::commands
