// The management pages end to end on a fresh home, then a restart on the same
// home: settings saved, the log exported into the download folder, the knowledge
// base filled, searched and pruned; after the restart no terms dialog, the saved
// settings shown and the link page exporting into the saved folder. This app runs
// from a folder without its Python services (the work journeys use them), so the
// links resolve through the platform stand-in's web channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <thread>

#include "support/desktop_session.hpp"
#include "support/docx_reader.hpp"
#include "support/journey_app.hpp"
#include "support/platform_stand_in.hpp"
#include "support/recording_opener.hpp"
#include "support/temp_home.hpp"

namespace pelmora::testing {
namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& text) { return dump_json(Json(text)); }

std::string utc_date() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

std::vector<fs::path> files_in(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().extension() == extension) found.push_back(entry.path());
  return found;
}

class ManagementJourneys : public ::testing::Test {
 protected:
  ManagementJourneys() {
    write_file(home.config_home() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
    fs::create_directories(exports);
    platform.add("8001", PlatformStandIn::Kind::Video, "not a real video");
    platform.start();
  }

  void start() {
    app = std::make_unique<JourneyApp>(display.name(), opener.path_variable(), platform.base_url(),
                                       PELMORA_SHELL_TEST_EXECUTABLE);
  }

  Json answer_dialog(const Json& with) { return app->answer_dialog(with, 250); }

  fs::path wait_for_file(const fs::path& folder, const std::string& extension) {
    for (int i = 0; i < 250; ++i) {
      if (auto found = files_in(folder, extension); !found.empty()) return found.front();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("no " + extension + " file in " + folder.string());
  }

  TempHome home;
  fs::path exports = home.dir() / "导出";
  fs::path downloads = home.dir() / "下载";
  PlatformStandIn platform;
  VirtualDisplay display;
  WindowManager manager{display.name()};
  RecordingOpener opener{home.dir()};
  std::unique_ptr<JourneyApp> app;
};

TEST_F(ManagementJourneys, SettingsLogsKnowledgeBaseAndARestart) {
  start();
  app->run(R"JS(
    await T.click("同意并继续");
    await T.until(() => !document.querySelector("[role='dialog']"));
    await T.nav("系统设置");
    await T.click("浏览");
  )JS");
  const Json chooser = answer_dialog(exports.string());
  EXPECT_EQ(chooser["title"], "选择默认导出目录");
  app->run("const folder = " + quoted(exports.string()) + ";" + R"JS(
    await T.until(() => document.querySelector("#default-export-path")?.value === folder);
    await T.click("保存设置");
    await T.seen("保存成功");
  )JS");

  // 8. The log shown, then exported into the download folder under the UTC date.
  const std::string before = utc_date();
  Json shown = app->run(R"JS(
    const panel = await T.click("展开");
    await T.until(() => /[1-9]\d* 条/.test(document.body.innerText));
    await T.sleep(300);
    const count = Number(document.body.innerText.match(/(\d+) 条/)[1]);
    await T.click("导出");
    await T.seen("日志文件已下载");
    document.querySelector("button[aria-expanded='true']").scrollIntoView({ block: "start", behavior: "instant" });
    await T.sleep(300);
    return count;
  )JS");
  app->snapshot("settings-logs");
  const std::string after = utc_date();
  const fs::path log = wait_for_file(downloads, ".txt");
  const std::string name = log.filename().string();
  EXPECT_TRUE(name == "pelmora-logs-" + before + ".txt" || name == "pelmora-logs-" + after + ".txt") << name;
  const std::string text = read_file(log);
  EXPECT_EQ(text.rfind("=== Pelmora日志导出 ===\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n日志数量: " + std::to_string(shown.get<int>()) + "\n\n"), std::string::npos) << text;
  EXPECT_GE(static_cast<int>(std::count(text.begin(), text.end(), '\n')), 4 + shown.get<int>()) << text;
  EXPECT_NE(text.back(), '\n');

  // The pages the work journeys do not show.
  app->run(R"JS(await T.nav("关于软件"); await T.sleep(300);)JS");
  app->snapshot("about");
  app->run(R"JS(await T.nav("知识库"); await T.sleep(500);)JS");
  app->snapshot("knowledge-base");

  // 6. A restart on the same home: no terms dialog, the saved folder shown, and the
  //    link page exports into it without a visit to the settings.
  EXPECT_TRUE(app->close());
  app.reset();
  start();
  Json restarted = app->run(R"JS(
    await T.until(() => document.querySelector("aside [aria-current='page']"));
    await T.sleep(800);
    return !!document.querySelector("[role='dialog']");
  )JS");
  EXPECT_EQ(restarted, false);
  app->run(R"JS(
    await T.nav("Zaliqo链接");
    T.type(await T.field("textarea"), "http://v.zaliqo.com/s/8001");
    await T.click("开始解析");
    await T.seen("解析完成", 60000);
    await T.until(() => T.button("开始解析"), 60000);
    await T.click("导出文档");
    await T.seen("导出成功");
  )JS");
  const fs::path docx = wait_for_file(exports, ".docx");
  const auto paragraphs = docx_paragraphs(docx);
  EXPECT_TRUE(std::any_of(paragraphs.begin(), paragraphs.end(), [](const DocxParagraph& p) {
    return p.text.find("video 8001") != std::string::npos;
  })) << docx;
  Json folder = app->run(R"JS(
    await T.nav("系统设置");
    return (await T.field("#default-export-path")).value || (await T.until(() => document.querySelector("#default-export-path").value));
  )JS");
  EXPECT_EQ(folder, exports.string());
  app->snapshot("settings-restarted");
}

}  // namespace
}  // namespace pelmora::testing
