// The management pages end to end on a fresh home, then a restart on the same
// home: the terms refused (the app ends) and accepted on the next start, every
// sidebar view opened, settings saved, the log exported into the download folder,
// the About page's link handed to the system, the knowledge base filled, searched
// and pruned, the shell at its smallest size; after the restart no terms dialog,
// the saved settings shown and the link page exporting into the saved folder. This
// app runs from a folder without its Python services (the work journeys use them),
// so the links resolve through the platform stand-in's web channels and the
// knowledge base embeds with its fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <thread>

#include "support/desktop_session.hpp"
#include "support/docx_reader.hpp"
#include "support/eventually.hpp"
#include "support/journey_app.hpp"
#include "support/platform_stand_in.hpp"
#include "support/recording_opener.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "support/zip_builder.hpp"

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

  // Once the app has closed, its log holds no toolkit critical: each is a faulty call of ours.
  void TearDown() override {
    app.reset();
    EXPECT_EQ(toolkit_error_lines(home.root()), std::vector<std::string>{});
  }

  Json answer_dialog(const Json& with) { return app->answer_dialog(with); }

  fs::path wait_for_file(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> found;
    const auto appeared = [&] {
      found = files_in(folder, extension);
      return !found.empty();
    };
    if (eventually(appeared, kStateDeadline, std::chrono::milliseconds(20))) return found.front();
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

TEST_F(ManagementJourneys, TermsViewsSettingsLogsKnowledgeBaseAndARestart) {
  // Refusing the terms ends the app with 0 and keeps nothing: the next start asks again.
  start();
  app->run(R"JS(await T.seen("同意并继续"); await T.click("拒绝");)JS");
  EXPECT_EQ(app->wait_exit(), 0) << app->shell().stderr_text();
  app.reset();
  start();
  app->run(R"JS(
    await T.click("同意并继续");
    await T.until(() => !document.querySelector("[role='dialog']"));
  )JS");

  // Every sidebar entry opens its own view, and opening them all leaves no console error.
  Json views = app->run(R"JS(
    const expected = [
      ["本地视频", "本地视频", "批量提取视频文案，并进行 AI 深度分析"],
      ["Zaliqo链接", "Zaliqo链接文案提取", "输入Zaliqo视频链接，批量提取视频文案"],
      ["视频下载", "视频下载", "批量下载Zaliqo无水印视频"],
      ["知识库", "知识库管理", "暂无文档，点击上传按钮添加文档到知识库"],
      ["任务队列", "任务队列", "管理和查看任务处理状态"],
      ["关于软件", "Pelmora", "本地化视频分析工具"],
      ["系统设置", "设置", "配置应用程序的各项参数"],
    ];
    const shown = [];
    for (const [label, heading, line] of expected) {
      await T.nav(label);
      const main = document.querySelector("main");
      await T.until(() => main.querySelector("h1")?.textContent === heading && main.innerText.includes(line) &&
                          !main.querySelector("[data-view-loading]"), 10000, "the view of " + label);
      shown.push(label);
    }
    const entries = [...document.querySelectorAll("aside button[aria-label]")].map((b) => b.getAttribute("aria-label"));
    return { shown, entries };
  )JS");
  EXPECT_EQ(views["entries"], views["shown"]);
  EXPECT_EQ(views["shown"].size(), 7u) << views.dump();
  EXPECT_EQ(app->shell().request(Json{{"console_errors", true}}), Json::array());

  app->run(R"JS(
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

  // Its GitHub link, clicked with the pointer, goes to the system's opener; the page stays.
  Json link = app->run(R"JS(
    const github = [...document.querySelectorAll("main a")].find((a) => a.textContent.trim() === "GitHub");
    const r = github.getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
  )JS");
  const Json window = app->shell().request(Json{{"window", "main"}});
  xdotool(display.name(), {"mousemove", std::to_string(window["content_x"].get<int>() + link[0].get<int>()),
                           std::to_string(window["content_y"].get<int>() + link[1].get<int>()), "click", "1"});
  EXPECT_EQ(opener.wait_for(1), std::vector<std::string>{"https://github.com/"});
  EXPECT_EQ(
      app->run(R"JS(await T.sleep(300); return [location.href, document.querySelector("main h1").textContent];)JS"),
      Json::array({"pelmora://localhost/index.html", "Pelmora"}));

  // The knowledge base: a text and a Word document uploaded, a word only the second
  // holds searched for, the first deleted.
  app->run(R"JS(await T.nav("知识库"); await T.sleep(500);)JS");
  app->snapshot("knowledge-base");
  const fs::path minutes = home.dir() / "会议纪要.txt";
  write_file(minutes, "本周会议讨论了季度预算和人员安排，下周提交报告。");
  const fs::path travel = home.dir() / "旅行笔记.docx";
  write_docx(travel, document_xml("<w:p><w:r><w:t>Zebra crossing near the harbour.</w:t></w:r></w:p>"
                                  "<w:p><w:r><w:t>Lunch by the sea with the team.</w:t></w:r></w:p>"));
  const std::string cards_script = R"JS(
    const cards = () => [...document.querySelectorAll("[data-grid] [data-document-id]")].filter(T.visible);
    const card = (name) => cards().find((c) => c.querySelector("h3").textContent === name);
    const shown = () => cards().map((c) => [...c.querySelectorAll("h3, p")].map((p) => p.textContent));
  )JS";
  for (const fs::path& document : {minutes, travel}) {
    app->run(R"JS(await T.click("上传文档");)JS");
    const Json chooser = answer_dialog(document.string());
    EXPECT_EQ(chooser["multiple"], false);
    app->run(cards_script + "await T.until(() => card(" + quoted(document.filename().string()) + "));");
  }
  Json uploaded = app->run(cards_script + "return shown();");
  ASSERT_EQ(uploaded.size(), 2u) << uploaded.dump();
  EXPECT_EQ(uploaded[0][0], "会议纪要.txt");
  EXPECT_EQ(uploaded[0][1], "通用");
  EXPECT_EQ(uploaded[0][2], "本周会议讨论了季度预算和人员安排，下周提交报告。...");
  EXPECT_EQ(uploaded[1][0], "旅行笔记.docx");
  EXPECT_EQ(uploaded[1][1], "通用");
  for (const char* part : {"Zebra crossing near the harbour.", "Lunch by the sea with the team."})
    EXPECT_NE(uploaded[1][2].get<std::string>().find(part), std::string::npos) << uploaded.dump();

  // Every document is a hit; the one holding the word ranks first.
  Json found = app->run(cards_script + R"JS(
    T.type(await T.field("input[aria-label='搜索']"), "zebra");
    await T.click("搜索");
    await T.until(() => T.button("清除搜索") && !document.querySelector("[data-placeholder]") && cards().length === 2);
    await T.sleep(300);
    return cards().map((c) => c.querySelector("h3").textContent);
  )JS");
  EXPECT_EQ(found, Json::array({"旅行笔记.docx", "会议纪要.txt"}));
  app->snapshot("knowledge-base-search");

  // Back to the list; the text deleted is gone from the page and from the back end's list.
  Json remaining = app->run(cards_script + R"JS(
    await T.click("清除搜索");
    await T.until(() => !T.button("清除搜索") && cards().length === 2);
    await T.click("删除文档", card("会议纪要.txt"));
    await T.until(() => !card("会议纪要.txt"));
    await T.sleep(300);
    const listed = await window.__PELMORA__.invoke("list_documents", { category: null });
    return { now: shown().map((c) => c[0]), listed: listed.map((d) => d.name) };
  )JS");
  EXPECT_EQ(remaining["now"], Json::array({"旅行笔记.docx"}));
  EXPECT_EQ(remaining["listed"], Json::array({"旅行笔记.docx"}));

  // The shell at its smallest size: the sidebar down to its icons, nothing wider than the window.
  app->shell().request(Json{{"resize", "main"}, {"width", 900}, {"height", 600}});
  Json small = app->run(R"JS(
    await T.until(() => innerWidth === 900 && innerHeight === 600, 10000, "the window at 900 x 600");
    const aside = document.querySelector("aside");
    // The column narrows with a transition.
    await T.until(() => aside.getBoundingClientRect().width === 72, 10000, "the sidebar at 72 px");
    await T.sleep(300);
    return [aside.innerText.trim(), document.documentElement.scrollWidth,
            document.querySelector("main").getBoundingClientRect().right <= 900];
  )JS");
  EXPECT_EQ(small, Json::array({"", 900, true}));
  const std::string png = journey_artefact("shell-900x600");
  std::filesystem::remove(png);
  const Json shot = app->shell().request(Json{{"snapshot", png}});
  EXPECT_EQ(shot["width"], 900);
  EXPECT_EQ(shot["height"], 600);
  EXPECT_EQ(app->shell().request(Json{{"console_errors", true}}), Json::array());

  // 6. A restart on the same home: no terms dialog, the saved folder shown, and the
  //    link page exports into it without a visit to the settings.
  EXPECT_TRUE(app->close());
  app.reset();
  start();
  Json restarted = app->run(R"JS(
    await T.until(() => document.querySelector("aside [aria-current='page']"));
    // The page has settled on no terms dialog once the acceptance is in its storage:
    // at once when it kept it, else when the back end confirmed it.
    await T.until(() => localStorage.getItem("agreement_accepted") === "true");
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
