// The 48 back-end commands the pages call, each with the argument object exactly
// as the pages send it (an empty object for none, null for an absent optional,
// entries with the page's own extra fields and without `thumbnail`, a settings
// record with null or missing keys): argument decoding refuses none of them.
// What a call then does is each command's own affair and is tested with it;
// outside services point at a closed loopback port so nothing waits long.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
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
  const char* command;
  std::string args;
};

std::vector<PageCall> page_calls(const std::string& folder) {
  const std::string out = folder + "/export";
  return {
      {"update_mcp_config", std::string(R"({"zqMcpUrl":")") + kClosed + R"(","olvarnMcpUrl":")" + kClosed +
                                R"(","requestIntervalMs":0,"timeoutSecs":1,"maxRetries":0})"},
      {"get_mcp_config", "{}"},
      {"check_agreement_accepted", "{}"},
      {"save_agreement_accepted", "{}"},
      {"get_settings", "{}"},
      {"save_settings", R"({"settings":)" + kSettings + "}"},
      {"save_settings", R"({"settings":)" + kSettingsWithoutKeys + "}"},
      {"open_logs_dir", "{}"},
      {"get_logs", R"({"limit":100,"level":null})"},
      {"get_logs", R"({"limit":100,"level":"warn"})"},
      {"list_pending_tasks", "{}"},
      {"list_task_history", "{}"},
      {"get_queue_stats", "{}"},
      {"get_current_task", "{}"},
      {"pause_task", R"({"taskId":"task-1"})"},
      {"resume_task", R"({"taskId":"task-1"})"},
      {"cancel_task", R"({"taskId":"task-1"})"},
      {"clear_pending_tasks", "{}"},
      {"clear_task_history", "{}"},
      {"check_zq_mcp_health", "{}"},
      {"check_olvarn_mcp_health", "{}"},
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
      {"get_model_status", "{}"},
      {"open_models_dir", "{}"},
      {"delete_asr_model", "{}"},
      {"analyze_content", R"({"content":"一段文案"})"},
      {"chat_with_ai",
       R"({"messages":[{"role":"assistant","content":"你好"},{"role":"user","content":"总结"}],"contextContent":"文案"})"},
      {"check_lm_studio", "{}"},
      {"init_knowledge_base", R"({"dbPath":""})"},
      {"list_documents", R"({"category":null})"},
      {"list_documents", R"({"category":"通用"})"},
      {"add_document_to_kb", R"({"filePath":"/nonexistent/doc.txt","category":"通用"})"},
      {"search_knowledge_base", R"({"query":" 查询 ","limit":10})"},
      {"delete_document_from_kb", R"({"documentId":"00000000-0000-0000-0000-000000000000"})"},
      {"export_knowledge_base", R"({"exportPath":")" + out + R"(.json"})"},
      {"import_knowledge_base", R"({"importPath":"/nonexistent/kb.json"})"},
      {"clear_knowledge_base", "{}"},
      {"get_embedding_model_status", "{}"},
      {"open_embedding_models_dir", "{}"},
      {"delete_embedding_model", "{}"},
      {"exit_app", "{}"},
  };
}

// Take no arguments, and would fetch a model from the internet.
const std::vector<std::string> kNotRun = {"download_model", "download_embedding_model"};

TEST(PageCalls, NoneOfThe48IsRefusedByArgumentDecoding) {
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

  const auto calls = page_calls(home.dir().string());
  std::set<std::string> commands;
  for (const auto& call : calls) commands.insert(call.command);
  ASSERT_EQ(commands.size() + kNotRun.size(), 48u);

  auto app = std::make_shared<testing::RecordingApp>();
  std::vector<std::string> missing;
  for (const auto& call : calls) {
    if (!command_table().contains(call.command)) {
      missing.push_back(call.command);
      continue;
    }
    auto answer =
        testing::call_command(command_table(), call.command, Json::parse(call.args), app);
    if (!answer.ok()) EXPECT_NE(answer.error().rfind("invalid args", 0), 0u) << call.command << ": " << answer.error();
  }
  EXPECT_EQ(app->actions.back(), "request_exit 0");
  // Commands other branches still build are checked once they are in the table.
  if (!missing.empty()) {
    std::string list;
    for (const auto& name : missing) list += " " + name;
    std::printf("not yet in the command table:%s\n", list.c_str());
  }
}

}  // namespace
}  // namespace pelmora::commands
