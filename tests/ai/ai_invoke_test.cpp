// chat_with_ai and analyze_content as the executable runs them, each in a
// process of its own, against a local model server whose address is a setting.
#include <gtest/gtest.h>

#include "support/chat_server.hpp"
#include "support/run_pelmora.hpp"
#include "support/temp_home.hpp"
#include "utils/json/json.hpp"

namespace pelmora::ai {
namespace {

using pelmora::testing::invoke_pelmora;

// The address is stored by one process and used by later ones, so it has to survive outside
// process memory. The order of calls matters: before the first step has finished, chat_with_ai has
// no reason to contact this server.
TEST(AiThroughTheExecutable, ChatAndAnalysisReachTheStoredLocalServer) {
  pelmora::testing::TempHome home;
  pelmora::testing::ChatServer server;
  auto stored = invoke_pelmora("set_setting", R"({"key":"lm_studio_url","value":")" + server.base_url() + R"("})");
  ASSERT_EQ(stored.exit_code, 0) << stored.err;

  auto chat =
      invoke_pelmora("chat_with_ai", R"({"messages":[{"role":"user","content":"问题"}],"contextContent":"文案"})");
  ASSERT_EQ(chat.exit_code, 0) << chat.err;
  EXPECT_EQ(chat.out, "\"好的\"\n");
  ASSERT_EQ(server.chats().size(), 1u);
  EXPECT_EQ(server.chats()[0].target, "/v1/chat/completions");
  // The body is compared as exact text, so the key order, the system message in front and the
  // number format 0.7 are all fixed here.
  EXPECT_EQ(server.chats()[0].body,
            R"({"model":"default","messages":[{"role":"system","content":"你是一个专业的短视频内容分析助手。)"
            R"(请根据提供的视频文案内容回答用户的问题。\n\n【当前视频文案】：\n文案"},)"
            R"({"role":"user","content":"问题"}],"temperature":0.7})");

  // The fenced reply leaves out climax and the purpose of the buildup item. The printed record
  // fills such gaps: climax becomes null, purpose and call_to_action become empty strings, and
  // references is an empty list.
  server.reply_with("```json\n{\"hook\":null,\"buildup\":[{\"text\":\"铺垫\"}],\"ending\":{\"text\":\"结尾\"}}\n```");
  auto analysis = invoke_pelmora("analyze_content", R"({"content":"脚本"})");
  ASSERT_EQ(analysis.exit_code, 0) << analysis.err;
  EXPECT_EQ(analysis.out, R"({"hook":null,"buildup":[{"text":"铺垫","purpose":""}],"climax":null,)"
                          R"("ending":{"text":"结尾","call_to_action":""},"references":[]})"
                          "\n");
  ASSERT_EQ(server.chats().size(), 2u);
  const std::string prompt = pelmora::testing::read_fixture("ai/analysis_prompt.txt");
  // Dumping the joined prompt as a JSON string escapes its line breaks and quotes exactly as the
  // request body must carry them.
  EXPECT_EQ(server.chats()[1].body, R"({"model":"default","messages":[{"role":"user","content":)" +
                                        Json(prompt + "脚本\n\n参考知识：\n").dump() + R"(}],"temperature":0.7})");

  // A failing model list is enough to count the local server as down. The error goes to stderr
  // with exit code 1.
  server.set_models_status(503);
  auto down = invoke_pelmora("chat_with_ai", R"({"messages":[],"contextContent":""})");
  EXPECT_EQ(down.exit_code, 1);
  EXPECT_EQ(down.err, "AI 对话失败: 服务不可用: LM Studio 未运行\n");
}

}  // namespace
}  // namespace pelmora::ai
