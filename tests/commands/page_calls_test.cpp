// Every back-end command the pages call (the commands of the page's wire file), each
// with the argument object exactly as the pages send it (an empty object for none,
// null for an absent optional, entries with the page's own extra fields and without
// `thumbnail`, a settings record with null or missing keys): each is in the command
// table and argument decoding refuses none of them. What a call then does is each
// command's own affair and is tested with it; outside services point at a closed
// loopback port so nothing waits long.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ai/provider_settings.hpp"
#include "app/data_layer.hpp"
#include "commands/register_all.hpp"
#include "core/links/data_service_settings.hpp"
#include "support/call_command.hpp"
#include "support/recording_app.hpp"
#include "support/recording_opener.hpp"
#include "support/temp_home.hpp"
#include "support/wire_names.hpp"
#include "utils/system/clock.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::commands {
namespace {

using testing::TempHome;

constexpr const char* kClosed = "http://127.0.0.1:1";

// The settings record as the settings page sends it back: every field, the unused
// keys null; and as an older page might: the optional keys left out.
const std::string kSettings =
    R"({"default_export_path":"/tmp","theme":"system","gpu_enabled":false,"gpu_device_id":0,"gpu_threads":4,)"
    R"("gpu_memory_limit":80,"batch_size":1,"ai_provider":"lmstudio","kesmia_api_key":null,"openai_api_key":null,)"
    R"("deepseek_api_key":null,"lm_studio_url":"http://127.0.0.1:1","request_interval":1000,"max_retries":0})";
const std::string kSettingsWithoutKeys =
    R"({"default_export_path":"/tmp","theme":"dark","gpu_enabled":false,"gpu_device_id":0,"gpu_threads":4,)"
    R"("gpu_memory_limit":80,"batch_size":1,"ai_provider":"lmstudio","lm_studio_url":"http://127.0.0.1:1",)"
    R"("request_interval":1000,"max_retries":0})";

// A local-video entry as the page keeps it: the record's fields and its own
// status fields, sent without `thumbnail`.
const std::string kVideoEntry =
    R"({"id":"video-1","path":"/nonexistent/a.mp4","name":"a.mp4","duration_ms":1000,"duration_str":"00:01",)"
    R"("size_bytes":10,"size_str":"10 B","width":640,"height":360,"status":"pending","progress":0,)"
    R"("transcript":null,"error":null,"stage":""})";
const std::string kTranscript =
    R"({"video_id":"video-1","video_name":"a.mp4","transcript":"你好","error":null,"duration_ms":1000})";

struct PageCall {
  std::string command;
  std::string args;
};

// The arguments of the page's commands that take some, in the order they run: the
// data services point at the closed port before any of them is called. A command
// without arguments is called with an empty object and needs no line here.
std::vector<PageCall> calls_with_arguments(const std::string& folder) {
  const std::string out = folder + "/export";
  return {
      {"update_mcp_config", std::string(R"({"zqMcpUrl":")") + kClosed + R"(","olvarnMcpUrl":")" + kClosed +
                                R"(","requestIntervalMs":0,"timeoutSecs":1,"maxRetries":0})"},
      {"save_settings", R"({"settings":)" + kSettings + "}"},
      {"save_settings", R"({"settings":)" + kSettingsWithoutKeys + "}"},
      {"get_logs", R"({"limit":100,"level":null})"},
      {"get_logs", R"({"limit":100,"level":"warn"})"},
      {"pause_task", R"({"taskId":"task-1"})"},
      {"resume_task", R"({"taskId":"task-1"})"},
      {"cancel_task", R"({"taskId":"task-1"})"},
      {"parse_zaliqo_links_batch", R"({"links":["not a share link"]})"},
      {"extract_zaliqo_content", R"({"url":"not a video address","filename":"标题_1"})"},
      {"get_videos_info", R"({"paths":["/nonexistent/a.mp4","/nonexistent/b.mov"]})"},
      {"transcribe_videos_batch", R"({"videos":[)" + kVideoEntry + R"(],"maxConcurrent":2})"},
      {"transcribe_video", R"({"videoPath":"/nonexistent/a.mp4","videoId":"video-1"})"},
      {"export_transcripts_to_docx", R"({"videos":[)" + kTranscript + R"(],"outputPath":")" + out + R"(.docx"})"},
      {"export_transcripts_to_txt", R"({"videos":[)" + kTranscript + R"(],"outputPath":")" + out + R"(.txt"})"},
      {"download_video", R"({"downloadId":"download-1-1","url":"not a share link","outputPath":")" + folder + R"("})"},
      {"download_videos_batch", R"({"tasks":[{"id":"download-1-1","url":"not a share link","output_path":")" + folder +
                                    R"(","filename":"download_1.mp4"}]})"},
      {"analyze_content", R"({"content":"一段文案"})"},
      {"chat_with_ai",
       R"({"messages":[{"role":"assistant","content":"你好"},{"role":"user","content":"总结"}],"contextContent":"文案"})"},
      {"init_knowledge_base", R"({"dbPath":""})"},
      {"list_documents", R"({"category":null})"},
      {"list_documents", R"({"category":"通用"})"},
      {"add_document_to_kb", R"({"filePath":"/nonexistent/doc.txt","category":"通用"})"},
      {"search_knowledge_base", R"({"query":" 查询 ","limit":10})"},
      {"delete_document_from_kb", R"({"documentId":"00000000-0000-0000-0000-000000000000"})"},
      {"export_knowledge_base", R"({"exportPath":")" + out + R"(.json"})"},
      {"import_knowledge_base", R"({"importPath":"/nonexistent/kb.json"})"},
  };
}

// Take no arguments, and would fetch a model from the internet.
const std::set<std::string> kNotRun = {"download_model", "download_embedding_model"};

bool takes_no_arguments(const testing::WireMember& command) { return command.type.starts_with("Command<NoArgs,"); }

// Every command of the page's wire file as the page calls it: first those with
// arguments, then the others in the file's order; exit_app last, as it ends the session.
// Fails for a page command that has neither arguments here nor none to take.
std::vector<PageCall> page_calls(const testing::WireNames& wire, const std::string& folder) {
  std::vector<PageCall> calls = calls_with_arguments(folder);
  std::set<std::string> with_arguments;
  for (const auto& call : calls) with_arguments.insert(call.command);
  std::set<std::string> page_commands;
  for (const auto& command : wire.commands) {
    page_commands.insert(command.name);
    if (kNotRun.contains(command.name) || with_arguments.contains(command.name)) continue;
    if (takes_no_arguments(command))
      calls.push_back({command.name, "{}"});
    else
      ADD_FAILURE() << "the page calls " << command.name << " with arguments (" << command.type
                    << "): add the object it sends to calls_with_arguments";
  }
  for (const auto& name : with_arguments) EXPECT_TRUE(page_commands.contains(name)) << name << " is no page command";
  for (const auto& name : kNotRun) EXPECT_TRUE(page_commands.contains(name)) << name << " is no page command";
  std::stable_partition(calls.begin(), calls.end(), [](const PageCall& call) { return call.command != "exit_app"; });
  return calls;
}

TEST(PageCalls, EachIsInTheCommandTableAndNoneIsRefusedByArgumentDecoding) {
  auto wire = testing::read_wire_names();
  ASSERT_TRUE(wire.ok()) << wire.error();
  TempHome home;
  testing::RecordingOpener opener(home.dir());
  ::setenv("PATH", opener.path_variable().c_str(), 1);
  core::links::DataServiceSettings data_services;
  data_services.local_service_base = kClosed;
  data_services.platform_web_base = kClosed;
  data_services.platform_ies_base = kClosed;
  install_settings(data_services);
  Clock clock;
  clock.sleep = [](std::chrono::milliseconds) {};
  install_clock(clock);
  ai::ProviderSettings providers;
  providers.lm_studio_check_timeout = std::chrono::milliseconds(500);
  install_settings(providers);
  ASSERT_TRUE(app::init_data_layer().ok());

  for (const auto& command : wire->commands)
    EXPECT_TRUE(command_table().contains(command.name))
        << "the page calls " << command.name << ", which is not in the command table";

  auto app = std::make_shared<testing::RecordingApp>();
  for (const auto& call : page_calls(*wire, home.dir().string())) {
    if (!command_table().contains(call.command)) continue;
    auto answer = testing::call_command(command_table(), call.command, Json::parse(call.args), app);
    if (!answer.ok()) EXPECT_NE(answer.error().rfind("invalid args", 0), 0u) << call.command << ": " << answer.error();
  }
  ASSERT_FALSE(app->actions.empty());
  EXPECT_EQ(app->actions.back(), "request_exit 0");
}

}  // namespace
}  // namespace pelmora::commands
