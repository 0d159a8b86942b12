#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "core/links/data_service_settings.hpp"
#include "ipc/events.hpp"
#include "support/data_service_env.hpp"
#include "support/local_services.hpp"
#include "support/platform_stand_in.hpp"
#include "support/recording_event_sink.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "utils/system/process.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::commands {
namespace {

namespace fs = std::filesystem;
using testing::PlatformStandIn;

// The seed is fixed, so each run gets the same bytes and a mismatch can be repeated. The cast
// keeps the low 8 bits of each generated number.
std::string random_bytes(std::size_t size) {
  std::mt19937 gen(7);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(gen());
  return out;
}

// Everything but the folder's own entries: what a failed download left behind.
std::vector<std::string> entries(const fs::path& folder) {
  // A folder that does not exist also gives an empty list, so an empty result means "nothing
  // left", not "the folder is there".
  std::vector<std::string> out;
  if (!fs::exists(folder)) return out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  return out;
}

// The real link service fetches from a loopback platform that also serves the
// videos; the app resolves through it and has it write the files.
class ThroughTheLocalService : public ::testing::Test {
 protected:
  // The order matters: base_url is read after the platform has started, and the environment is set
  // before LocalServices is created, since a process sees the environment it was started with.
  void SetUp() override {
    platform.add("7001", PlatformStandIn::Kind::Video, video);
    platform.add("7002", PlatformStandIn::Kind::PageOnly);
    platform.add("7003", PlatformStandIn::Kind::CutShort, video);
    platform.start();
    ::setenv("ZALIQO_WEB_BASE", platform.base_url().c_str(), 1);
    ::setenv("ZALIQO_IES_BASE", platform.base_url().c_str(), 1);
    services = std::make_unique<testing::LocalServices>();
    // The app's side runs in this process and takes the same addresses from its settings, so they
    // are given a second time here.
    core::links::DataServiceSettings data_services;
    data_services.platform_web_base = platform.base_url();
    data_services.platform_ies_base = platform.base_url();
    data_services.resolver_timeout = std::chrono::seconds(10);
    install_settings(data_services);
    ipc::set_event_sink(events);
  }
  void TearDown() override { ipc::set_event_sink(nullptr); }

  ipc::Answer download(const std::string& url, const std::string& output) {
    return testing::invoke_command("download_video", {{"downloadId", "d"}, {"url", url}, {"outputPath", output}});
  }

  testing::TempHome home;
  const std::string video = random_bytes(300'000);
  PlatformStandIn platform;
  // Created in SetUp and not with the fixture, so that the environment is ready first. Declared
  // after platform, it is destroyed before it.
  std::unique_ptr<testing::LocalServices> services;
  std::shared_ptr<testing::RecordingEventSink> events = std::make_shared<testing::RecordingEventSink>();
};

TEST_F(ThroughTheLocalService, FilesLandOrNothingIsLeft) {
  const fs::path out = home.dir() / "videos";
  // The "videos" folder is not made by the test, so the download has to create it.
  auto landed = download(platform.share_link("7001"), (out / "one.mp4").string());
  ASSERT_TRUE(landed.ok()) << landed.error() << "\n" << services->output();
  EXPECT_EQ(testing::read_file(out / "one.mp4"), video);
  EXPECT_EQ(events->events().back().second["status"], "completed");

  struct Case {
    const char* what;
    // 7999 was never added to the platform, so that case fails while resolving. The other two
    // resolve and fail in the service, which is why their texts start with the network prefix
    // instead.
    std::string url;
    std::string error_prefix;
  } cases[] = {
      {"unresolvable", platform.share_link("7999"), "解析链接失败: 链接解析失败: 解析失败: 所有 API 渠道均失败"},
      {"record without a video address", platform.share_link("7002"),
       "网络请求失败: Python 下载服务执行失败: 只支持 http 和 https 地址: "},
      {"body cut short", platform.share_link("7003"), "网络请求失败: Python 下载服务执行失败: "},
  };
  for (const auto& c : cases) {
    // A folder for each case, so anything left over can be traced to the download that left it.
    const fs::path folder = home.dir() / c.what;
    auto failed = download(c.url, (folder / "v.mp4").string());
    ASSERT_FALSE(failed.ok()) << c.what;
    // Only the beginning is compared, since the rest of the message varies; rfind with position 0
    // gives 0 exactly when the text starts with the prefix.
    EXPECT_EQ(failed.error().rfind(c.error_prefix, 0), 0u) << c.what << ": " << failed.error();
    EXPECT_TRUE(entries(folder).empty()) << c.what;  // the folder was made; no file, no leftover
    EXPECT_EQ(events->events().back().second["status"], "failed") << c.what;
    // The event must carry the same text as the answer, so a page listening to either shows the
    // same reason.
    EXPECT_EQ(events->events().back().second["error"], failed.error()) << c.what;
  }
  // The service is a separate process whose output may arrive after the answer, so the line is
  // waited for and not read at once.
  EXPECT_TRUE(services->wait_for_output("[Python] downloaded " + platform.video_url("7001"))) << services->output();
}

// The service runs in the executable's folder; a relative path still lands
// under the app's working folder, through the executable as the page calls it.
TEST_F(ThroughTheLocalService, RelativePathLandsUnderTheAppsWorkingFolder) {
  const fs::path work = home.dir() / "work";
  fs::create_directories(work);
  // The process id keeps the name unique: the check below looks in the build folder, which
  // outlives the test, and a file from another run there would make it fail.
  const std::string relative = "clips-" + std::to_string(::getpid()) + "/c.mp4";
  const std::string args =
      dump_json(Json{{"downloadId", "r"}, {"url", platform.share_link("7001")}, {"outputPath", relative}});
  auto run = run_process(ProcessSpec{PELMORA_EXECUTABLE, {"--invoke", "download_video", args}, work, {}});
  ASSERT_TRUE(run.ok()) << run.error();
  ASSERT_EQ(run->exit_code, 0) << run->err << "\n" << services->output();
  // The answer repeats the path as it was given, not the absolute one used for writing.
  EXPECT_EQ(run->out, dump_json(Json(relative)) + "\n");
  EXPECT_EQ(testing::read_file(work / relative), video);
  EXPECT_FALSE(fs::exists(fs::path(PELMORA_BUILD_DIR) / relative));
  EXPECT_NE(run->err.find("event video-download-progress "
                          R"({"download_id":"r","url":")" +
                          platform.share_link("7001") + R"(","progress":1.0,"status":"completed","error":null})"),
            std::string::npos)
      << run->err;
  EXPECT_NE(run->err.find(R"("result":")" + relative + R"(")"), std::string::npos) << run->err;
}

}  // namespace
}  // namespace pelmora::commands
