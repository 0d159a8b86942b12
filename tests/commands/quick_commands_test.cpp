#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "commands/register_all.hpp"
#include "support/call_command.hpp"
#include "support/silent_listener.hpp"
#include "support/temp_home.hpp"
#include "utils/environment.hpp"

namespace pelmora::commands {
namespace {

using namespace std::chrono_literals;

TEST(QuickCommands, AreAnsweredWhileThreeHundredSlowCallsWait) {
  pelmora::testing::TempHome home;
  pelmora::testing::SilentListener model_server;  // takes every connection, answers none
  Environment env;
  env.ai.lm_studio_check_timeout = 120s;
  set_environment(env);
  ASSERT_TRUE(
      pelmora::testing::call_command(
          "update_ai_settings", R"({"settings":{"provider":"lmstudio","kesmia_api_key":null,"openai_api_key":null,)"
                                R"("deepseek_api_key":null,"lm_studio_url":"http://127.0.0.1:)" +
                                    std::to_string(model_server.port()) + R"("}})")
          .ok());

  std::atomic<int> slow_answers{0};
  auto app = std::make_shared<ipc::HeadlessApp>();
  for (int i = 0; i < 300; ++i)
    command_table().invoke(ipc::Invocation{"check_lm_studio", {}, [&](ipc::Answer) { ++slow_answers; }, app});

  // Cheap commands get their answers while every slow call still waits for the silent server.
  for (const char* name : {"get_queue_stats", "get_model_status", "check_model_exists"}) {
    auto quick = std::async(std::launch::async, [name] { return pelmora::testing::call_command(name); });
    ASSERT_EQ(quick.wait_for(60s), std::future_status::ready) << name << " held back behind the slow calls";
    EXPECT_TRUE(quick.get().ok()) << name;
  }
  EXPECT_EQ(slow_answers.load(), 0);

  model_server.close();
  for (int i = 0; i < 6000 && slow_answers.load() < 300; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(slow_answers.load(), 300);
}

}  // namespace
}  // namespace pelmora::commands
