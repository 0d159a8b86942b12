// The work pages end to end, in one start of the real app on a fresh home: terms,
// settings, share links parsed and transcribed by the app's own services, a chat
// and an export, two local clips transcribed, exported, analysed and discussed each
// in its own chat, a clip without sound failing with its reason, downloads and the
// task history. The platform, its videos (tones that the speech service's
// test model hears as known Chinese text) and the chat provider are loopback
// stand-ins; results are checked on screen and on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <thread>

#include "core/export/transcripts_txt.hpp"
#include "support/chat_server.hpp"
#include "support/coded_speech.hpp"
#include "support/desktop_session.hpp"
#include "support/docx_reader.hpp"
#include "support/eventually.hpp"
#include "support/journey_app.hpp"
#include "support/media_clips.hpp"
#include "support/platform_stand_in.hpp"
#include "support/recording_opener.hpp"
#include "support/service_ports.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"

namespace pelmora::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChatReply = "这段文案的开头用了提问。";
constexpr const char* kAnalysis =
    R"({"hook":{"text":"hello","technique":"悬念","effectiveness":"抓住注意力"},)"
    R"("buildup":[{"text":"world","purpose":"铺垫情绪"}],"climax":{"text":"again","technique":"反转"},)"
    R"("ending":{"text":"bye","call_to_action":"关注账号"}})";

// Answers an analysis request with the structure above and anything else with a chat reply.
void answer_chats(ChatServer& chat) {
  chat.set_handler([](const httplib::Request& req, httplib::Response& res) {
    const bool analysis = req.body.find("短视频内容分析师") != std::string::npos;
    res.set_content(chat_reply_body(analysis ? kAnalysis : kChatReply), "application/json");
  });
}

class WorkJourneys : public ::testing::Test {
 protected:
  WorkJourneys() {
    write_file(home.config_home() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
    // The app's own speech service recognises with the test model.
    install_speech_test_model(home.root() / "models" / "asr");
    fs::create_directories(exports);
    make_coded_clip(home.dir() / "one.mp4", "你好世界");
    make_coded_clip(home.dir() / "two.mp4", "今天天气很好");
    platform.add("9001", PlatformStandIn::Kind::Video, read_file(home.dir() / "one.mp4"), 95000);
    platform.add("9002", PlatformStandIn::Kind::Video, read_file(home.dir() / "two.mp4"));
    platform.add_with_address("9003", "javascript:alert(1)");
    platform.add_with_address("9004", "file:///etc/passwd");
    platform.start();
    answer_chats(chat);
    app = std::make_unique<JourneyApp>(display.name(), opener.path_variable(), platform.base_url(),
                                       PELMORA_DRIVEN_EXECUTABLE);
    app->expect_services();
  }

  // Once the app has closed, its log holds no toolkit critical: each is a faulty call of ours.
  void TearDown() override {
    app.reset();
    EXPECT_EQ(toolkit_error_lines(home.root()), std::vector<std::string>{});
  }

  Json answer_dialog(const Json& with) { return app->answer_dialog(with); }

  fs::path newest_in(const fs::path& folder, const std::string& extension) {
    fs::path found;
    const auto appeared = [&] {
      for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == extension) found = entry.path();
      return !found.empty();
    };
    if (eventually(appeared, kStateDeadline, std::chrono::milliseconds(20))) return found;
    throw std::runtime_error("no " + extension + " file in " + folder.string());
  }

  TempHome home;
  fs::path exports = home.dir() / "导出";
  PlatformStandIn platform;
  ChatServer chat;
  ServicePortsLock ports;
  VirtualDisplay display;
  WindowManager manager{display.name()};
  RecordingOpener opener{home.dir()};
  std::unique_ptr<JourneyApp> app;  // started once the stand-ins listen
};

std::string quoted(const std::string& text) { return dump_json(Json(text)); }

// The TXT report of `videos` ([name, transcript] as the page shows them), with the
// times and durations that only the written file knows taken from it.
std::string expected_txt(const std::string& written, const Json& videos) {
  std::smatch generated;
  std::regex_search(written, generated, std::regex("生成时间: ([^\n]*)\n"));
  const std::regex row_line("时长: ([^|\n]*) \\| 提取时间: ([^\n]*)\n");
  std::vector<core::exports::TranscriptExportRow> rows;
  auto line = std::sregex_iterator(written.begin(), written.end(), row_line);
  for (const auto& video : videos) {
    if (line == std::sregex_iterator()) break;
    rows.push_back({video[0].get<std::string>(), video[1].get<std::string>(), (*line)[1], (*line)[2]});
    ++line;
  }
  return core::exports::render_transcripts_txt(rows, generated.size() > 1 ? generated[1].str() : "");
}

TEST_F(WorkJourneys, SettingsLinksLocalVideosDownloadsAndTaskHistory) {
  // Terms: shown on the first start, accepted.
  app->run(R"JS(await T.seen("同意并继续"); await T.sleep(400);)JS");
  app->snapshot("terms-dialog");
  app->run(R"JS(
    await T.click("同意并继续");
    await T.until(() => !document.querySelector("[role='dialog']"));
  )JS");
  app->snapshot("local-video-empty");

  // 1. Settings: the export folder from the folder dialog, LM Studio at the stand-in, saved and probed.
  app->run(R"JS(await T.nav("系统设置"); await T.click("浏览");)JS");
  const Json folder_dialog = answer_dialog(exports.string());
  EXPECT_EQ(folder_dialog["directory"], true);
  EXPECT_EQ(folder_dialog["title"], "选择默认导出目录");
  app->run("const folder = " + quoted(exports.string()) + ";" + R"JS(
    await T.until(() => document.querySelector("#default-export-path")?.value === folder);
    const lm = [...document.querySelectorAll("[role='radio']")].find((b) => b.textContent.includes("LM Studio"));
    lm.click();
    T.type(await T.field("#lm-studio-url"), )JS" +
           quoted(chat.base_url()) + R"JS();
    await T.click("保存设置");
    await T.seen("保存成功");
    await T.click("检测");
    await T.seen("LM Studio 运行中");
  )JS");
  app->snapshot("settings");

  // 2. A share message with four links: two videos, one unknown, one whose video
  //    address is a script. Progress, transcripts, a chat, the export.
  const std::string message = "看看这两个视频 http://v.zaliqo.com/s/9001 \n第二个 http://v.zaliqo.com/s/9999 " +
                              std::string("还有 http://v.zaliqo.com/s/9003 和 http://v.zaliqo.com/s/9004 复制打开");
  app->run(R"JS(await T.nav("Zaliqo链接");)JS");
  app->snapshot("link-empty");
  app->run("const message = " + quoted(message) + ";" + R"JS(
    T.type(await T.field("textarea"), message);
    await T.seen("已输入 4 个链接");
    T.watch(/正在解析第 \d+ \/ \d+ 个链接/g);
    T.watch(/解析完成/g);
    await T.click("开始解析");
    await T.seen("正在解析第");
  )JS");
  app->snapshot("link-running");
  Json parsed = app->run(R"JS(
    await T.until(() => T.watched().includes("解析完成"), 90000);
    await T.until(() => T.button("开始解析"), 120000);
    const card = (id) => [...document.querySelectorAll("[data-link]")].find((c) => c.textContent.includes("/s/" + id));
    return {
      seen: T.watched(),
      transcript: card("9001").querySelector("[data-transcript]")?.textContent ?? null,
      failed: card("9999").querySelector("[data-error]")?.textContent ?? null,
      scriptOpens: [...card("9003").querySelectorAll("button")].some((b) => b.textContent.includes("打开视频")),
      fileOpens: [...card("9004").querySelectorAll("button")].some((b) => b.textContent.includes("打开视频")),
    };
  )JS");
  EXPECT_NE(std::find(parsed["seen"].begin(), parsed["seen"].end(), Json("正在解析第 1 / 4 个链接")),
            parsed["seen"].end())
      << parsed.dump();
  ASSERT_TRUE(parsed["transcript"].is_string()) << parsed.dump();
  const std::string transcript = parsed["transcript"];
  EXPECT_EQ(transcript, "你好世界");
  EXPECT_TRUE(parsed["failed"].is_string()) << parsed.dump();
  EXPECT_EQ(parsed["scriptOpens"], false);
  EXPECT_EQ(parsed["fileOpens"], false);
  app->snapshot("link-finished");

  // The transcript copied: read back from the clipboard outside the page.
  app->run(R"JS(
    const card = [...document.querySelectorAll("[data-link]")].find((c) => c.textContent.includes("/s/9001"));
    await T.click("复制", card.querySelector("[data-detail]"));
    await T.seen("已复制");
  )JS");
  EXPECT_EQ(app->shell().request(Json{{"clipboard", true}}), transcript);

  // "打开视频" hands the http address to the system's opener; the script and file
  // addresses have no such button, and their links open as the http links they are.
  app->run(R"JS(
    const card = (id) => [...document.querySelectorAll("[data-link]")].find((c) => c.textContent.includes("/s/" + id));
    await T.click("打开视频", card("9001"));
    await T.click("在浏览器中打开", card("9003"));
  )JS");
  auto opened = opener.wait_for(2);
  std::sort(opened.begin(), opened.end());  // two opener processes write in either order
  std::vector<std::string> expected_opened{platform.video_url("9001"), "http://v.zaliqo.com/s/9003"};
  std::sort(expected_opened.begin(), expected_opened.end());
  EXPECT_EQ(opened, expected_opened);

  // A chat about the transcript, answered by the stand-in.
  app->run(R"JS(
    const card = [...document.querySelectorAll("[data-link]")].find((c) => c.textContent.includes("/s/9001"));
    await T.click("AI 对话", card);
    const input = await T.field("[role='dialog'] textarea");
    T.type(input, "开头用了什么技巧？");
    await T.click("发送");
    await T.seen()JS" +
           quoted(kChatReply) + R"JS();
  )JS");
  app->snapshot("link-chat");
  ASSERT_FALSE(chat.chats().empty());
  const auto asked = chat.messages_of(chat.chats().back());
  ASSERT_FALSE(asked.empty());
  EXPECT_NE(asked.front().content.find(transcript), std::string::npos);
  EXPECT_EQ(asked.back().content, "开头用了什么技巧？");

  // The export into the settings' folder; the DOCX read back holds the transcript.
  app->run(R"JS(
    await T.click("Close");
    await T.until(() => !document.querySelector("[role='dialog']"));
    await T.click("导出文档");
    await T.seen("导出成功");
  )JS");
  const fs::path docx = newest_in(exports, ".docx");
  EXPECT_EQ(docx.filename().string().rfind("Zaliqo文案提取_", 0), 0u) << docx;
  const auto paragraphs = docx_paragraphs(docx);
  EXPECT_TRUE(std::any_of(paragraphs.begin(), paragraphs.end(), [&](const DocxParagraph& p) {
    return p.text.find(transcript) != std::string::npos;
  })) << docx;
  // The platform's 95 s reach the report through the link service and the page.
  const auto heading = std::find_if(paragraphs.begin(), paragraphs.end(),
                                    [](const DocxParagraph& p) { return p.text == "1. video 9001"; });
  ASSERT_TRUE(heading != paragraphs.end() && heading + 1 != paragraphs.end()) << docx;
  EXPECT_EQ((heading + 1)->text.rfind("时长: 01:35 | 提取时间: ", 0), 0u) << (heading + 1)->text;

  // A file dropped outside the drop zone leaves the app's page where it is.
  EXPECT_EQ(app->run(R"JS(
    const files = new DataTransfer();
    files.items.add(new File(["x"], "clip.mp4", { type: "video/mp4" }));
    const drop = new DragEvent("drop", { dataTransfer: files, bubbles: true, cancelable: true });
    document.querySelector("header, aside").dispatchEvent(drop);
    await T.sleep(300);
    return [drop.defaultPrevented, location.href];
  )JS"),
            Json::array({true, "pelmora://localhost/index.html"}));

  // 3. Two local clips at concurrency 2: labels seen changing, transcripts, the TXT
  //    export with the exact text, and the analysis report from the stand-in.
  const fs::path first = home.dir() / "视频" / "问候.mp4", second = home.dir() / "视频" / "早安.mp4";
  fs::create_directories(first.parent_path());
  fs::copy_file(home.dir() / "one.mp4", first);
  fs::copy_file(home.dir() / "two.mp4", second);
  app->run(R"JS(
    await T.nav("本地视频");
    await T.click("点击或拖拽视频文件");
  )JS");
  const Json videos_dialog = answer_dialog(Json::array({first.string(), second.string()}));
  EXPECT_EQ(videos_dialog["multiple"], true);
  Json local = app->run(R"JS(
    await T.seen("开始提取 (2)");
    const concurrency = [...document.querySelectorAll("select")].find(T.visible);
    T.watch(/处理完成/g);
    // The stages as the page receives them: a quick stage may come and go within one
    // frame, so its label is not always painted (the page tests show each label).
    window.__journeyStages = [];
    await window.__PELMORA__.listen("video-process-progress", ({ payload }) => window.__journeyStages.push(payload.stage));
    await T.click("开始提取 (2)");
    await T.seen("处理中...");
    return concurrency.selectedOptions[0].textContent;
  )JS");
  EXPECT_EQ(local, "2线程并行");
  app->snapshot("local-video-running");
  Json transcribed = app->run(R"JS(
    await T.until(() => T.watched().includes("处理完成"), 120000);
    await T.until(() => document.querySelectorAll("[data-video] [data-status='completed']").length === 2, 10000);
    const cards = [...document.querySelectorAll("[data-video]")].filter(T.visible);
    await T.sleep(200);
    for (const card of cards)
      if (!card.querySelector("[data-transcript-block]")) card.querySelector("[data-card-header]").click();
    await T.until(() => cards.every((c) => c.querySelector("[data-transcript-block]")));
    const transcriptOf = (c) => {
      const block = c.querySelector("[data-transcript-block]");
      const text = [...block.querySelectorAll("div")].find((d) => d.className.includes("whitespace-pre-wrap"));
      if (!text) throw new Error("no transcript in " + block.outerHTML.slice(0, 3000));
      return text.textContent;
    };
    return {
      stages: window.__journeyStages,
      videos: cards.map((c) => [c.querySelector("[data-card-header] p").textContent,
                                transcriptOf(c)]),
    };
  )JS");
  ASSERT_EQ(transcribed["videos"].size(), 2u) << transcribed.dump();
  // Each video went from its audio to its text.
  const Json& stages = transcribed["stages"];
  for (const char* stage : {"extracting_audio", "transcribing", "completed"})
    EXPECT_EQ(std::count(stages.begin(), stages.end(), Json(stage)) > 0, true) << stage << " " << stages.dump();
  std::map<std::string, std::string> texts;
  for (const auto& video : transcribed["videos"]) texts[video[0].get<std::string>()] = video[1].get<std::string>();
  EXPECT_EQ(texts, (std::map<std::string, std::string>{{"问候.mp4", "你好世界"}, {"早安.mp4", "今天天气很好"}}))
      << transcribed.dump();

  app->run(R"JS(await T.click("TXT");)JS");
  const fs::path txt = exports / "视频文案.txt";
  const Json save_dialog = answer_dialog(txt.string());
  EXPECT_EQ(save_dialog["name"], "视频文案.txt");
  app->run(R"JS(await T.seen("文案已导出到文本文件");)JS");
  EXPECT_EQ(read_file(txt), expected_txt(read_file(txt), transcribed["videos"]));

  app->run(R"JS(
    const card = [...document.querySelectorAll("[data-video]")].find(T.visible);
    await T.click("AI 深度分析", card);
    await T.until(() => card.querySelector("[data-report]"), 30000);
    card.querySelector("[data-report]").scrollIntoView();
    await T.sleep(300);
  )JS");
  app->snapshot("local-video-report");
  Json report = app->run(R"JS(
    const card = [...document.querySelectorAll("[data-video]")].find(T.visible);
    return card.querySelector("[data-report]").innerText;
  )JS");
  for (const char* part : {"悬念", "抓住注意力", "铺垫情绪", "反转", "行动引导: 关注账号"})
    EXPECT_NE(report.get<std::string>().find(part), std::string::npos) << part << "\n" << report.get<std::string>();

  // Each clip has its own chat: the second opens fresh and sends only its own text
  // and question; the first, opened again, still holds its conversation.
  Json chats = app->run(R"JS(
    const cards = [...document.querySelectorAll("[data-video]")].filter(T.visible);
    const rows = () => [...document.querySelectorAll("[role='dialog'] [data-messages] > [data-role]")];
    const chatOn = async (card) => {
      await T.click("AI 对话", card);
      return T.field("[role='dialog'] textarea");
    };
    const ask = async (card, question) => {
      const input = await chatOn(card);
      const before = rows().length;
      T.type(input, question);
      await T.click("发送");
      await T.until(() => rows().length === before + 2, 60000);
    };
    const close = async () => {
      await T.click("Close");
      await T.until(() => !document.querySelector("[role='dialog']"));
    };
    await ask(cards[0], "第一个视频讲了什么？");
    await close();
    await chatOn(cards[1]);
    const fresh = rows().map((r) => r.getAttribute("data-role"));
    await close();
    await ask(cards[1], "第二个视频讲了什么？");
    await close();
    await chatOn(cards[0]);
    const again = document.querySelector("[role='dialog'] [data-messages]").innerText;
    await close();
    return { fresh, again };
  )JS");
  EXPECT_EQ(chats["fresh"], Json::array({"assistant"})) << chats.dump();
  EXPECT_NE(chats["again"].get<std::string>().find("第一个视频讲了什么？"), std::string::npos) << chats.dump();
  EXPECT_EQ(chats["again"].get<std::string>().find("第二个视频讲了什么？"), std::string::npos) << chats.dump();
  {
    const auto requests = chat.chats();
    ASSERT_GE(requests.size(), 2u);
    const auto first = chat.messages_of(requests[requests.size() - 2]);
    const auto second = chat.messages_of(requests.back());
    const std::string first_text = transcribed["videos"][0][1], second_text = transcribed["videos"][1][1];
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first.front().content.find(first_text), std::string::npos) << first.front().content;
    EXPECT_NE(second.front().content.find(second_text), std::string::npos) << second.front().content;
    EXPECT_EQ(second.front().content.find(first_text), std::string::npos) << second.front().content;
    std::vector<std::string> asked_second;
    for (const auto& m : second)
      if (m.role == "user") asked_second.push_back(m.content);
    EXPECT_EQ(asked_second, std::vector<std::string>{"第二个视频讲了什么？"});
  }

  // 3b. A clip without sound fails, and its card says why, as the task page does.
  const fs::path silent = home.dir() / "视频" / "无声.mp4";
  make_picture_only_clip(silent);
  app->run(R"JS(await T.click("点击或拖拽视频文件");)JS");
  answer_dialog(Json::array({silent.string()}));
  Json failed_video = app->run(R"JS(
    await T.click("开始提取 (1)", document, 30000);
    const card = () => [...document.querySelectorAll("[data-video]")].filter(T.visible).find((c) => c.textContent.includes("无声.mp4"));
    await T.until(() => card()?.querySelector("[data-status='failed']"), 120000);
    const reason = card().querySelector("[data-failure]");
    card().scrollIntoView({ block: "center" });
    // The panel scrolls smoothly, and the batch's toast stands over the card for 5 s.
    await T.until(() => !document.querySelector("[role='region'] li"), 15000).catch(() => {});
    await T.sleep(600);
    return { label: card().querySelector("[data-status]").textContent, reason: reason?.textContent ?? null,
             whole: reason?.getAttribute("title") ?? null };
  )JS");
  app->snapshot("local-video-failed");
  EXPECT_EQ(failed_video["label"], "处理失败");
  ASSERT_TRUE(failed_video["reason"].is_string()) << failed_video.dump();
  const std::string failure_reason = failed_video["reason"];
  EXPECT_FALSE(failure_reason.empty());
  EXPECT_EQ(failed_video["whole"], failed_video["reason"]);

  // 4. Two links downloaded into the export folder with the stand-in's bytes.
  app->run(R"JS(await T.nav("视频下载");)JS");
  app->snapshot("download-empty");
  app->run(R"JS(
    T.type(await T.field("textarea"), "http://v.zaliqo.com/s/9001\nhttp://v.zaliqo.com/s/9002");
    await T.click("添加到下载列表");
    await T.seen("已添加下载任务");
    await T.click("开始下载");
    await T.seen("(2/2 完成)", 60000);
  )JS");
  app->snapshot("download-finished");
  EXPECT_EQ(read_file(exports / "9001.mp4"), read_file(home.dir() / "one.mp4"));
  EXPECT_EQ(read_file(exports / "9002.mp4"), read_file(home.dir() / "two.mp4"));

  // 7. The task history lists the parse, the extractions, the transcriptions and
  //    the downloads with their texts and states.
  Json tasks = app->run(R"JS(
    await T.nav("任务队列");
    await T.click("历史记录", document, 10000);
    await T.until(() => [...document.querySelectorAll("[data-task-id]")].filter(T.visible).length === 9, 10000);
    return [...document.querySelectorAll("[data-task-id]")].filter(T.visible).map((card) =>
      [card.querySelector("p").textContent, card.querySelector("[data-task-status]")?.textContent ?? null,
       card.textContent]);
  )JS");
  app->snapshot("tasks");
  // Tasks started together may list in either order. The failed clip's task carries
  // the reason its card showed.
  std::vector<Json> listed;
  for (const auto& task : tasks) {
    if (task[0] == "转写视频: 无声.mp4")
      EXPECT_NE(task[2].get<std::string>().find(failure_reason), std::string::npos) << task.dump();
    listed.push_back(Json::array({task[0], task[1]}));
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(Json(listed), Json::parse(R"([["下载视频: 9001.mp4","已完成"],["下载视频: 9002.mp4","已完成"],
    ["解析链接: 4 个","已完成"],["转写视频: video 9001","已完成"],["转写视频: video 9003","失败"],
    ["转写视频: video 9004","失败"],["转写视频: 无声.mp4","失败"],["转写视频: 早安.mp4","已完成"],
    ["转写视频: 问候.mp4","已完成"]])"))
      << tasks.dump();
}

}  // namespace
}  // namespace pelmora::testing
