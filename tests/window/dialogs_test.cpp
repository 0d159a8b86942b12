// The dialog plug-in through the real window: each dialog the pages open (with the
// options they send), seen and answered through the test mode, and one chooser
// answered by keyboard as a user would.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>

#include "support/desktop_session.hpp"
#include "support/eventually.hpp"
#include "support/shell_page.hpp"
#include "support/temp_home.hpp"

namespace pelmora::testing {
namespace {

class DialogTest : public ::testing::Test {
 protected:
  // Starts a call in the page without waiting for it; answers the dialog it opened.
  Json open(const std::string& command, const std::string& args) {
    app.eval("window.answer = undefined; window.__PELMORA__.invoke(\"plugin:dialog|" + command + "\", " + args +
             ").then((v) => { window.answer = { value: v }; }, (e) => { window.answer = { error: String(e) }; });");
    return newest_dialog();
  }
  Json newest_dialog(std::size_t at_least = 1) {
    Json dialogs;
    const auto opened = [&] {
      dialogs = app.request(Json{{"dialogs", true}});
      return dialogs.size() >= at_least;
    };
    if (eventually(opened, kStateDeadline, std::chrono::milliseconds(20))) return dialogs.back();
    throw std::runtime_error("no dialog opened");
  }
  // The newest dialog once `ready` holds for it, else as it stands.
  Json newest_dialog_when(const std::function<bool(const Json&)>& ready) {
    Json dialog;
    eventually(
        [&] {
          dialog = newest_dialog();
          return ready(dialog);
        },
        kStateDeadline, std::chrono::milliseconds(20));
    return dialog;
  }
  // A dialog takes keys once it has the focus and its focus widget is realized:
  // keys that come before are dropped.
  static bool takes_keys(const Json& dialog) {
    return dialog["active"] == true && dialog["focus"].is_object() && dialog["focus"]["realized"] == true;
  }
  static bool entry_takes_keys(const Json& dialog) { return takes_keys(dialog) && dialog["focus"]["entry"] == true; }
  void answer(const Json& dialog, const Json& with) {
    app.request(Json{{"answer_dialog", dialog["id"]}, {"with", with}});
  }
  // What the page's call answered.
  Json result() { return app.eval(poll_page("window.answer")); }

  TempHome home;
  // The desktop's download folder, named before the app starts.
  const bool downloads_named =
      (write_file(home.config_home() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n"), true);
  VirtualDisplay display;
  WindowManager manager{display.name()};
  ShellProcess app{display.name(), ""};
};

TEST_F(DialogTest, EachDialogOfThePagesShowsItsOptionsAndAnswersAsThePageExpects) {
  // Local videos, add: several videos, filters in any letter case; always a list.
  const std::string add_videos =
      R"({ options: { multiple: true, filters: [{ name: "视频文件", extensions: ["mp4", "mov", "avi", "mkv", "webm"] }] } })";
  Json chooser = open("open", add_videos);
  EXPECT_EQ(chooser["dialog"], "open");
  EXPECT_EQ(chooser["multiple"], true);
  EXPECT_EQ(chooser["directory"], false);
  EXPECT_EQ(chooser["filters"], Json::parse(R"([{"name":"视频文件","patterns":["*.[mM][pP]4","*.[mM][oO][vV]",
                                                 "*.[aA][vV][iI]","*.[mM][kK][vV]","*.[wW][eE][bB][mM]"]}])"));
  EXPECT_EQ(chooser["labels"].size(), 2u);
  answer(chooser, "/videos/a.MP4");
  EXPECT_EQ(result(), Json::parse(R"({"value":["/videos/a.MP4"]})"));
  answer(open("open", add_videos), Json::array({"/videos/a.mp4", "/videos/b.mov"}));
  EXPECT_EQ(result(), Json::parse(R"({"value":["/videos/a.mp4","/videos/b.mov"]})"));
  answer(open("open", add_videos), nullptr);
  EXPECT_EQ(result(), Json::parse(R"({"value":null})"));

  // Knowledge base, upload: one document, a text.
  Json upload = open(
      "open", R"({ options: { multiple: false, filters: [{ name: "文档", extensions: ["txt", "docx", "pdf"] }] } })");
  EXPECT_EQ(upload["multiple"], false);
  EXPECT_EQ(upload["filters"][0]["name"], "文档");
  EXPECT_EQ(upload["filters"][0]["patterns"][2], "*.[pP][dD][fF]");
  answer(upload, "/docs/notes.pdf");
  EXPECT_EQ(result(), Json::parse(R"({"value":"/docs/notes.pdf"})"));

  // Settings, default export folder: a folder with its title.
  Json folder = open("open", R"({ options: { directory: true, multiple: false, title: "选择默认导出目录" } })");
  EXPECT_EQ(folder["directory"], true);
  EXPECT_EQ(folder["title"], "选择默认导出目录");
  answer(folder, home.dir().string());
  EXPECT_EQ(result()["value"], home.dir().string());

  // Local videos, exports: the default name, and a question before replacing a file.
  // A bare name opens in the download folder, never the working folder.
  for (const auto& [filter, extension, name] :
       {std::tuple{"Word 文档", "docx", "视频文案.docx"}, std::tuple{"文本文件", "txt", "视频文案.txt"}}) {
    const std::string options = std::string("{ options: { title: \"导出视频文案\", filters: [{ name: \"") + filter +
                                "\", extensions: [\"" + extension + "\"] }], defaultPath: \"" + name + "\" } }";
    Json save = open("save", options);
    EXPECT_EQ(save["dialog"], "save");
    EXPECT_EQ(save["title"], "导出视频文案");
    EXPECT_EQ(save["name"], name);
    EXPECT_EQ(save["folder"], (home.dir() / "下载").string());
    EXPECT_EQ(save["filters"][0]["name"], filter);
    const std::string fresh = (home.dir() / name).string();
    answer(save, fresh);
    EXPECT_EQ(result()["value"], fresh);

    write_file(fresh, "an earlier export");
    save = open("save", options);
    answer(save, fresh);
    Json question = newest_dialog(2);
    EXPECT_EQ(question["dialog"], "overwrite");
    EXPECT_EQ(question["kind"], "warning");
    EXPECT_NE(question["message"].get<std::string>().find(name), std::string::npos) << question.dump();
    answer(question, false);  // back to the chooser, which is still open
    EXPECT_EQ(app.request(Json{{"dialogs", true}}).size(), 1u);
    EXPECT_EQ(app.eval("return window.answer === undefined;"), true);
    answer(save, fresh);
    answer(newest_dialog(2), true);
    EXPECT_EQ(result()["value"], fresh);
    EXPECT_EQ(read_file(fresh), "an earlier export");  // the page writes it, not the dialog
    answer(open("save", options), nullptr);
    EXPECT_EQ(result(), Json::parse(R"({"value":null})"));
  }

  // A name in the export folder opens there; one in a folder that is gone opens in the download folder.
  const std::filesystem::path exports = home.dir() / "导出";
  std::filesystem::create_directories(exports);
  for (const auto& [given, folder] : {std::pair{exports / "视频文案.txt", exports},
                                      std::pair{home.dir() / "不在了" / "视频文案.txt", home.dir() / "下载"}}) {
    Json save = open("save", "{ options: { defaultPath: " + Json(given.string()).dump() + " } }");
    EXPECT_EQ(save["folder"], folder.string()) << given;
    EXPECT_EQ(save["name"], "视频文案.txt");
    answer(save, nullptr);
    EXPECT_EQ(result(), Json::parse(R"({"value":null})"));
  }

  // Settings: the three questions before destroying something.
  struct Ask {
    const char* message;
    const char* title;
    const char* ok;
  };
  const Ask asks[] = {
      {"确定要清除所有知识库数据吗？此操作不可恢复。", "清除知识库", "确定清除"},
      {"确定要删除语音识别模型吗？删除后需要重新下载才能使用。", "删除模型", "确定删除"},
      {"确定要删除语义搜索模型吗？知识库搜索功能将受限。", "删除模型", "确定删除"},
  };
  for (const auto& a : asks) {
    const std::string args = std::string("{ message: \"") + a.message + "\", title: \"" + a.title +
                             "\", kind: \"warning\", yesButtonLabel: \"" + a.ok + "\", noButtonLabel: \"取消\" }";
    for (bool choice : {true, false}) {
      Json question = open("ask", args);
      EXPECT_EQ(question["dialog"], "ask");
      EXPECT_EQ(question["kind"], "warning");
      EXPECT_EQ(question["title"], a.title);
      EXPECT_EQ(question["message"], a.message);
      EXPECT_EQ(question["labels"], Json::array({"取消", a.ok}));
      answer(question, choice);
      EXPECT_EQ(result()["value"], choice);
    }
  }
  EXPECT_EQ(app.request(Json{{"dialogs", true}}), Json::array());

  // A question answered on the keyboard, as a user would: Escape refuses it.
  open("ask", R"({ message: "确定要删除语音识别模型吗？", title: "删除模型", kind: "warning" })");
  const Json question = newest_dialog_when(takes_keys);
  ASSERT_TRUE(takes_keys(question)) << question.dump();
  xdotool(display.name(), {"key", "Escape"});
  EXPECT_EQ(result()["value"], false);
  EXPECT_EQ(app.request(Json{{"dialogs", true}}), Json::array());

  // A chooser answered on the keyboard, as a user would.
  const auto video = home.dir() / "clip.MP4";
  write_file(video, "not really a video");
  open("open", R"({ options: { multiple: true, filters: [{ name: "视频文件", extensions: ["mp4"] }] } })");
  // Once the chooser takes keys (in its file list), Ctrl+L opens its location field.
  Json chooser_by_keys = newest_dialog_when(takes_keys);
  ASSERT_TRUE(takes_keys(chooser_by_keys)) << chooser_by_keys.dump();
  ASSERT_EQ(chooser_by_keys["focus"]["entry"], false) << chooser_by_keys.dump();
  // The app reads Ctrl+L's press and release together, as a busy app does: GTK's
  // chooser gives its location entry the focus on the press, before the entry is
  // realized, and the release must not reach the entry then.
  ::kill(app.pid(), SIGSTOP);
  xdotool(display.name(), {"key", "ctrl+l"});
  ::kill(app.pid(), SIGCONT);
  chooser_by_keys = newest_dialog_when(entry_takes_keys);
  ASSERT_TRUE(entry_takes_keys(chooser_by_keys)) << chooser_by_keys.dump();
  xdotool(display.name(), {"type", "--delay", "20", video.string()});
  // Return picks the typed file once the entry holds it and the chooser, which
  // follows the entry a moment late, has enabled its Open button.
  const auto path_taken = [&](const Json& d) {
    return entry_takes_keys(d) && d["focus"]["text"] == video.string() && d["accept_enabled"] == true;
  };
  chooser_by_keys = newest_dialog_when(path_taken);
  ASSERT_TRUE(path_taken(chooser_by_keys)) << chooser_by_keys.dump();
  xdotool(display.name(), {"key", "Return"});
  EXPECT_EQ(result(), Json({{"value", Json::array({video.string()})}}));
  EXPECT_EQ(app.request(Json{{"dialogs", true}}), Json::array());

  // The page's window.close() ends the app with 0.
  app.send(Json{{"eval", "window.close();"}});
  EXPECT_EQ(app.wait_exit(), 0) << app.stderr_text();
  // Dialogs used by keyboard leave no toolkit critical in the log.
  EXPECT_EQ(toolkit_error_lines(home.root()), std::vector<std::string>{});
}

}  // namespace
}  // namespace pelmora::testing
