/*
 * Checks that calls stuck on the network do not hold back other commands. Each test points the
 * model-server check at a listener that accepts connections and never replies, starts hundreds of
 * checks, and then times other commands from a separate thread while those checks hang. Closing
 * the listener releases the hung calls, and the test waits until every one has answered, because
 * their callbacks write to a counter on the test's stack.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "ai/provider_settings.hpp"
#include "commands/register_all.hpp"
#include "support/call_command.hpp"
#include "support/silent_listener.hpp"
#include "support/temp_home.hpp"
#include "utils/system/process_settings.hpp"
#include "utils/system/runtime.hpp"

namespace pelmora::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pelmora::testing::call_command;

// The model-server check goes to `server` and waits up to `timeout` for it.
void check_models_at(const pelmora::testing::SilentListener& server, std::chrono::milliseconds timeout) {
  ai::ProviderSettings providers;
  providers.lm_studio_check_timeout = timeout;
  // The timeout is installed and the address is saved before any check starts, since the calls
  // made later depend on both.
  install_settings(providers);
  ASSERT_TRUE(call_command("update_ai_settings",
                           R"({"settings":{"provider":"lmstudio","kesmia_api_key":null,"openai_api_key":null,)"
                           R"("deepseek_api_key":null,"lm_studio_url":"http://127.0.0.1:)" +
                               std::to_string(server.port()) + R"("}})")
                  .ok());
}

// Threads of this process whose name is `name`.
std::size_t threads_named(const std::string& name) {
  // On Linux each thread has a directory here whose `comm` file holds its name. The kernel keeps
  // at most 15 characters, so a longer `name` would never match. A thread that ends during the
  // walk leaves `comm` empty and is not counted.
  std::size_t count = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm == name) ++count;
  }
  return count;
}

TEST(QuickCommands, AreAnsweredWhileThreeHundredSlowCallsWait) {
  pelmora::testing::TempHome home;
  pelmora::testing::SilentListener model_server;  // takes every connection, answers none
  check_models_at(model_server, 120s);

  // Atomic because the answers may arrive on several threads at once. The callbacks hold it by
  // reference, so they must have run before it goes out of scope.
  std::atomic<int> slow_answers{0};
  auto app = std::make_shared<ipc::HeadlessApp>();
  for (int i = 0; i < 300; ++i)
    command_table().invoke({.command = "check_lm_studio", .respond = [&](ipc::Answer) { ++slow_answers; }}, app);

  // Cheap commands get their answers while every slow call still waits for the silent server.
  for (const char* name : {"get_queue_stats", "get_model_status", "check_model_exists"}) {
    // launch::async forces a real thread; a deferred call would never become ready in wait_for.
    // The future's destructor waits for the call, so even a failed ASSERT does not leave it
    // running.
    auto quick = std::async(std::launch::async, [name] { return call_command(name); });
    ASSERT_EQ(quick.wait_for(60s), std::future_status::ready) << name << " held back behind the slow calls";
    EXPECT_TRUE(quick.get().ok()) << name;
  }
  // Still zero proves the quick answers overtook the slow calls instead of following them.
  EXPECT_EQ(slow_answers.load(), 0);

  model_server.close();
  // Polls up to 6000 times with 10 ms between, about 60 s, and stops as soon as all 300 are in.
  for (int i = 0; i < 6000 && slow_answers.load() < 300; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(slow_answers.load(), 300);
}

// A flood of calls that wait on the network fills its own bounded lane and queue;
// the knowledge base, exports and quick commands are answered meanwhile.
TEST(CommandLanes, LocalAndQuickWorkIsAnsweredWhileAThousandSlowCallsWait) {
  pelmora::testing::TempHome home;
  pelmora::testing::SilentListener model_server;
  // The timeout outlasts the four timed calls below: at 60 s each they take at most 240 s, so no
  // slow call can answer by timing out before the zero check.
  check_models_at(model_server, 300s);
  // Opened before the flood, so the timed calls find a ready knowledge base.
  ASSERT_TRUE(call_command("init_knowledge_base", R"({"dbPath":")" + (home.dir() / "kb.db").string() + R"("})").ok());

  std::atomic<int> slow_answers{0};
  auto app = std::make_shared<ipc::HeadlessApp>();
  for (int i = 0; i < 1000; ++i)
    command_table().invoke({.command = "check_lm_studio", .respond = [&](ipc::Answer) { ++slow_answers; }}, app);

  const std::pair<const char*, std::string> calls[] = {
      {"list_documents", "{}"},
      {"search_knowledge_base", R"({"query":"q","limit":3})"},
      {"export_transcripts_to_txt",
       R"({"videos":[{"video_id":"v","video_name":"a.mp4","transcript":"t","duration_ms":1}],"outputPath":")" +
           (home.dir() / "out.txt").string() + R"("})"},
      {"get_queue_stats", "{}"},
  };
  for (const auto& [name, args] : calls) {
    // The init-captures copy both bindings, so the thread works on its own name and arguments.
    auto answer = std::async(std::launch::async, [name = name, args = args] { return call_command(name, args); });
    ASSERT_EQ(answer.wait_for(60s), std::future_status::ready) << name << " held back behind the slow calls";
    EXPECT_TRUE(answer.get().ok()) << name;
  }
  EXPECT_EQ(slow_answers.load(), 0) << "every slow call still waits for the silent server";
  // With 1000 calls outstanding, a lane that started a thread per call would go far over its limit
  // here.
  EXPECT_LE(threads_named(runtime::kNetworkLaneThreadName), runtime::network_lane_threads())
      << "the slow calls beyond the lane's threads wait in its queue";

  model_server.close();
  for (int i = 0; i < 12000 && slow_answers.load() < 1000; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(slow_answers.load(), 1000);
  // Puts the defaults back, so that later tests in this process do not inherit the 300 s timeout.
  install_settings(ai::ProviderSettings{});
}

}  // namespace
}  // namespace pelmora::commands
