#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "core/dataservices/parse_video_link.hpp"
#include "support/coded_speech.hpp"
#include "support/local_services.hpp"
#include "support/loopback_server.hpp"
#include "support/media_clips.hpp"
#include "support/run_pelmora.hpp"
#include "support/temp_home.hpp"
#include "utils/json/json.hpp"
#include "utils/system/environment.hpp"

namespace pelmora::core::transcription {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

// The whole road of a shared video: share link -> record (through the real link
// service and a loopback platform) -> the executable downloads, converts and
// transcribes it through the real services, FFmpeg and the recogniser with the
// speech service's test model.
TEST(EndToEnd, SharedVideoBecomesItsText) {
  TempHome home;
  fs::path tmp = home.dir() / "tmp";
  fs::create_directories(tmp);
  ::setenv("TMPDIR", tmp.c_str(), 1);
  testing::install_speech_test_model(home.root() / "models" / "asr");

  fs::path clip = home.dir() / "spoken.mp4";
  testing::make_coded_clip(clip, "你好世界。语音识别很好。");
  const std::string clip_bytes = testing::read_file(clip);

  testing::LoopbackServer platform;
  platform.server().Get("/s/AbCd", [](auto&, auto& res) { res.set_redirect("/video/7001?from=share"); });
  platform.server().Get("/video/7001", [](auto&, auto& res) { res.set_content("page", "text/html"); });
  platform.server().Get("/quvex/v1/web/quvex/detail/", [&platform](auto&, auto& res) {
    res.set_content(
        R"({"quvex_detail":{"desc":"spoken","author":{"nickname":"tester"},"video":{"play_addr":{"url_list":[")" +
            platform.base_url() + R"(/media/playwm/spoken.mp4"]}}}})",
        "application/json");
  });
  platform.server().Get("/media/play/spoken.mp4",
                        [&clip_bytes](auto&, auto& res) { res.set_content(clip_bytes, "video/mp4"); });
  platform.start();
  ::setenv("ZALIQO_WEB_BASE", platform.base_url().c_str(), 1);
  ::setenv("ZALIQO_IES_BASE", platform.base_url().c_str(), 1);
  testing::LocalServices services;

  Environment env;
  env.data_services.platform_web_base = platform.base_url();
  env.data_services.platform_ies_base = platform.base_url();
  set_environment(env);
  auto record = core::dataservices::resolve_share_link(platform.base_url() + "/s/AbCd?zaliqo.com");
  ASSERT_TRUE(record.ok()) << record.error().text() << "\n" << services.output();
  EXPECT_EQ(record->title, "spoken");
  EXPECT_EQ(record->video_url, platform.base_url() + "/media/play/spoken.mp4");
  // Resolved by the link service itself, the first source the resolver asks.
  EXPECT_TRUE(services.wait_for_output("[Python] 127.0.0.1 \"GET /parse?link=")) << services.output();

  auto run = testing::invoke_pelmora("extract_zaliqo_content",
                                     dump_json(Json{{"url", record->video_url}, {"filename", record->title}}));
  ASSERT_EQ(run.exit_code, 0) << run.err << "\n" << services.output();
  Json answer = Json::parse(run.out);
  ASSERT_TRUE(answer.is_string()) << run.out;
  std::string transcript = answer.get<std::string>();

  const fs::path work = tmp / ("pelmora-" + std::to_string(::geteuid()));
  const fs::path wav = work / "spoken.wav";
  EXPECT_EQ(transcript, "你好世界。语音识别很好。");
  // Both work files have gone with the call.
  EXPECT_TRUE(fs::is_directory(work));
  EXPECT_TRUE(fs::is_empty(work));
  EXPECT_TRUE(services.wait_for_output("[Python] downloaded " + record->video_url)) << services.output();
  EXPECT_TRUE(services.wait_for_output("[ASR-GPU Python] transcribed " + wav.string())) << services.output();
  // The call records its end in the app's log, never on standard error.
  const std::string finished = "完成! 文案长度: " + std::to_string(transcript.size());
  EXPECT_EQ(run.err.find(finished), std::string::npos) << run.err;
  std::string log;
  for (const auto& file : fs::directory_iterator(home.root() / "logs")) log += testing::read_file(file.path());
  EXPECT_NE(log.find(finished), std::string::npos) << log;
}

}  // namespace
}  // namespace pelmora::core::transcription
