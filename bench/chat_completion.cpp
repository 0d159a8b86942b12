// One chat turn of 50 messages about a 5000-character transcript (prompt
// assembly, request body, reply decoding) against a loopback chat server, and a
// bare POST of the same prebuilt body to the same server in the same run.
// Prints the ratio of their times per request (goal: at most 1.1).
#include <benchmark/benchmark.h>

#include "ai/ai_settings.hpp"
#include "ai/chat.hpp"
#include "ai/chat_wire.hpp"
#include "ai/prompts.hpp"
#include "ai/provider_settings.hpp"
#include "support/chat_server.hpp"
#include "support/ratio_reporter.hpp"
#include "utils/net/http_client.hpp"
#include "utils/system/process_settings.hpp"

namespace {

using namespace pelmora;

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct Scene {
  std::vector<ai::ChatMessage> messages;
  std::string transcript = repeat("这是一段关于露营装备的视频文案。", 5000 / 16) + repeat("营", 5000 % 16);
  std::string body;  // what the turn sends, built once for the bare POST
  testing::ChatServer server;

  Scene() {
    for (int i = 0; i < 50; ++i)
      messages.push_back(ai::ChatMessage{i % 2 == 0 ? "user" : "assistant",
                                         "第 " + std::to_string(i) + " 条：" + repeat("这个开头怎么改更吸引人？", 8)});
    server.reply_with(repeat("可以先抛出一个问题，再给出反差。", 40));
    ai::ProviderSettings providers;
    providers.openai_base = server.base_url();
    install_settings(providers);
    ai::apply_saved_ai_settings(ai::AiSettings{"openai", std::nullopt, "sk-bench", std::nullopt, ""});
    std::vector<ai::ChatMessage> sent{{"system", ai::chat_system_prompt(transcript, {})}};
    sent.insert(sent.end(), messages.begin(), messages.end());
    body = ai::chat_request_body("gpt-4", sent);
  }
};

Scene& scene() {
  static Scene* s = new Scene;  // the server runs until the process ends
  return *s;
}

void ChatTurn(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    auto reply = ai::chat_with_ai(s.messages, s.transcript, nullptr);
    if (!reply) state.SkipWithError(reply.error().text().c_str());
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(ChatTurn)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BarePost(benchmark::State& state) {
  Scene& s = scene();
  http::Request request;
  request.method = "POST";
  request.url = s.server.base_url() + "/v1/chat/completions";
  request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer sk-bench"}};
  for (auto _ : state) {
    request.body = s.body;
    auto response = http::perform(request);
    if (!response || response->status != 200) state.SkipWithError("bare POST failed");
    benchmark::DoNotOptimize(response);
  }
}
BENCHMARK(BarePost)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  pelmora::bench::run_and_print_ratio(&argc, argv, pelmora::bench::Figure::RealTime, "ChatTurn", "BarePost",
                                      "chat turn / bare POST time ratio (goal: at most 1.1)");
  return 0;
}
