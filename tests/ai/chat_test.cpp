#include "ai/chat.hpp"

#include <gtest/gtest.h>

#include "ai/ai_settings.hpp"
#include "ai/knowledge/knowledge_base_slot.hpp"
#include "ai/knowledge/open_knowledge_base.hpp"
#include "ai/provider_settings.hpp"
#include "support/chat_server.hpp"
#include "support/data_service_env.hpp"
#include "support/knowledge_search_stand_in.hpp"
#include "support/log_tail.hpp"
#include "support/temp_home.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::ai {
namespace {

using namespace std::chrono_literals;
using pelmora::testing::ChatServer;
using pelmora::testing::empty_knowledge_base_slot;
using pelmora::testing::KnowledgeSearchStandIn;
using pelmora::testing::LogTail;
using pelmora::testing::search_hit;

// Counts pieces, not bytes: 5000 times a three-byte character gives 15000 bytes, which lets the
// table tell a character limit from a byte limit.
std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Read while the program's globals are initialized, so the fixture file must be found before the
// first test starts.
const std::string kOpening = pelmora::testing::read_fixture("ai/chat_system_prompt.txt") + "【当前视频文案】：\n";
// Follows the first 5000 characters of a transcript that is longer than that.
const std::string kCut = "\n...(文案过长已截断)...";
// This and the closing hint enclose the hits, and both are left out when there are none.
const std::string kBlockStart = "\n\n【知识库参考信息】：\n";
const std::string kBlockEnd = "\n\n(请结合上述参考信息回答，如果参考信息与问题无关，请忽略)";

// Chat through openai on a recording stand-in, with the knowledge-base slot emptied.
class Chat : public ::testing::Test {
 protected:
  void SetUp() override {
    ProviderSettings providers;
    providers.openai_base = server.base_url();
    providers.completion_timeout = 10s;
    install_settings(providers);
    // The server address also fills the local server's field, but with openai selected it is the
    // base above that receives the chat.
    apply_saved_ai_settings(AiSettings{"openai", std::nullopt, "sk-openai", std::nullopt, server.base_url()});
    empty_knowledge_base_slot();
  }
  void TearDown() override { empty_knowledge_base_slot(); }

  ChatServer server;
  LogTail log;
};

TEST_F(Chat, TheSystemPromptAndRetrievalFollowTheConversationAndTheTranscript) {
  const std::vector<KbSearchHit> three = {search_hit("d1", "甲.txt", "片段一"), search_hit("d2", "乙.docx", "片段二"),
                                          search_hit("d3", "丙.pdf", "片段三")};
  const std::vector<ChatMessage> asked = {{"assistant", "你好！"}, {"user", "这个开头好吗？"}};
  // None passes a null knowledge base. Hits with an empty list is a search that worked and found
  // nothing, which logs a count of 0 and still leaves the prompt unchanged.
  enum class Kb { None, Hits, Fails };
  struct Case {
    std::string name;
    std::vector<ChatMessage> messages;
    std::string context;
    Kb kb;
    std::vector<KbSearchHit> hits;
    std::string expected_prompt;
    // Says whether retrieval was started, not whether a knowledge base existed: with None the
    // search line is logged first and the skip after it.
    bool searched;
    std::vector<std::string> log_lines;  // each must appear
  };
  // Retrieval needs a last message whose role is exactly "user", so an assistant's turn or a
  // capital letter prevents it. The transcript is cut by characters: 5000 stay whole, while 5001
  // lose the last one and gain the marker, also for four-byte emoji. The logged length is in
  // bytes, as 6 for two Chinese characters and 33 for eleven. Hits are added even to an empty
  // transcript, and a failing search changes nothing but the log.
  const std::vector<Case> cases = {
      {"empty conversation",
       {},
       "文案",
       Kb::Hits,
       three,
       kOpening + "文案",
       false,
       {" INFO AI 对话请求，消息数: 0, 上下文长度: 6"}},
      {"assistant last", {{"user", "问"}, {"assistant", "答"}}, "文案", Kb::Hits, three, kOpening + "文案", false, {}},
      {"User with a capital", {{"User", "问"}}, "文案", Kb::Hits, three, kOpening + "文案", false, {}},
      {"5000 characters",
       asked,
       repeat("a", 5000),
       Kb::None,
       {},
       kOpening + repeat("a", 5000),
       true,
       {" INFO 正在进行 RAG 搜索: 这个开头好吗？", " INFO 知识库未初始化，跳过 RAG"}},
      {"5001 characters", asked, repeat("a", 5001), Kb::None, {}, kOpening + repeat("a", 5000) + kCut, true, {}},
      {"5000 Chinese characters",
       asked,
       repeat("字", 5000),
       Kb::None,
       {},
       kOpening + repeat("字", 5000),
       true,
       {" INFO AI 对话请求，消息数: 2, 上下文长度: 15000"}},
      {"5001 emoji", asked, repeat("😀", 5001), Kb::None, {}, kOpening + repeat("😀", 5000) + kCut, true, {}},
      {"empty transcript", asked, "", Kb::None, {}, kOpening, true, {}},
      {"no hit",
       asked,
       "十个汉字的一段视频文案",
       Kb::Hits,
       {},
       kOpening + "十个汉字的一段视频文案",
       true,
       {" INFO RAG 搜索完成，命中 0 条", " INFO AI 对话请求，消息数: 2, 上下文长度: 33"}},
      {"one hit",
       asked,
       "文案",
       Kb::Hits,
       {three[0]},
       kOpening + "文案" + kBlockStart + "【甲.txt】片段一" + kBlockEnd,
       true,
       {" INFO RAG 搜索完成，命中 1 条"}},
      {"three hits",
       asked,
       "",
       Kb::Hits,
       three,
       kOpening + kBlockStart + "【甲.txt】片段一\n\n【乙.docx】片段二\n\n【丙.pdf】片段三" + kBlockEnd,
       true,
       {" INFO RAG 搜索完成，命中 3 条"}},
      {"failing search",
       asked,
       "文案",
       Kb::Fails,
       {},
       kOpening + "文案",
       true,
       {" WARN RAG 搜索失败: ONNX 嵌入错误: Inference failed: out of memory"}},
  };
  for (const auto& c : cases) {
    // A tail for each case, because the fixture's own would still contain lines from earlier cases
    // and could satisfy a check wrongly.
    LogTail tail;
    std::shared_ptr<KnowledgeSearchStandIn> kb;
    if (c.kb == Kb::Hits) kb = std::make_shared<KnowledgeSearchStandIn>(c.hits);
    if (c.kb == Kb::Fails)
      kb = std::make_shared<KnowledgeSearchStandIn>(err("ONNX 嵌入错误: Inference failed: out of memory"));

    auto reply = chat_with_ai(c.messages, c.context, kb.get());
    ASSERT_TRUE(reply.ok()) << c.name << ": " << reply.error().text();
    EXPECT_EQ(*reply, "好的") << c.name;

    auto sent = server.messages_of(server.chats().back());
    // One more than the conversation, for the system prompt in front. The loop below shifts by one
    // to check that the caller's messages follow unchanged and in order.
    ASSERT_EQ(sent.size(), c.messages.size() + 1) << c.name;
    EXPECT_EQ(sent[0].role, "system");
    EXPECT_EQ(sent[0].content, c.expected_prompt) << c.name;
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
      EXPECT_EQ(sent[i + 1].role, c.messages[i].role) << c.name;
      EXPECT_EQ(sent[i + 1].content, c.messages[i].content) << c.name;
    }
    if (kb) {
      // The query is the last user message alone, not the transcript or the earlier turns.
      EXPECT_EQ(kb->queries(), c.searched ? std::vector<std::string>{"这个开头好吗？"} : std::vector<std::string>{})
          << c.name;
      if (c.searched) EXPECT_EQ(kb->limits(), std::vector<std::size_t>{3});
    }
    std::string text = tail.text();
    for (const auto& line : c.log_lines) EXPECT_NE(text.find(line), std::string::npos) << c.name << ": " << line;
    // Compares in both directions, so a search line in a case that should not search fails too.
    EXPECT_EQ(text.find("正在进行 RAG 搜索") != std::string::npos, c.searched) << c.name;
    EXPECT_NE(text.find(" INFO 构建系统提示词...\n"), std::string::npos) << c.name;
    EXPECT_NE(text.find(" INFO 准备调用 AI 服务进行对话...\n"), std::string::npos) << c.name;
    EXPECT_NE(text.find(" INFO AI 对话成功返回\n"), std::string::npos) << c.name;
  }
}

// A system message from the caller is neither dropped nor merged, so the provider gets two of
// them, with the built prompt first.
TEST_F(Chat, APageSystemMessageStaysBehindOurs) {
  std::vector<ChatMessage> messages = {{"system", "页面的提示"}, {"user", "问"}};
  ASSERT_TRUE(chat_with_ai(messages, "文案", nullptr).ok());
  auto sent = server.messages_of(server.chats().back());
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].content, kOpening + "文案");
  EXPECT_EQ(sent[1].content, "页面的提示");
}

// The command searches the knowledge base that is open when the call arrives.
TEST_F(Chat, TheCommandSearchesTheOpenKnowledgeBase) {
  pelmora::testing::TempHome home;
  pelmora::testing::write_file(home.dir() / "甲.txt", "开头要快");
  ASSERT_TRUE(open_knowledge_base((home.dir() / "kb.db").string()).ok());
  ASSERT_TRUE(current_knowledge_base()->add_file(home.dir() / "甲.txt", "笔记").ok());
  // The question is a phrase from the stored file, so this search in a real knowledge base can
  // find it. The short file comes back whole as one snippet.
  auto answer = pelmora::testing::invoke_command(
      "chat_with_ai", Json::parse(R"({"messages":[{"role":"user","content":"开头"}],"contextContent":"文案"})"));
  ASSERT_TRUE(answer.ok()) << answer.error();
  auto sent = server.messages_of(server.chats().back());
  EXPECT_EQ(sent.at(0).content, kOpening + "文案" + kBlockStart + "【甲.txt】开头要快" + kBlockEnd);
}

TEST_F(Chat, AFailureIsLoggedAndAnsweredBehindThePrefix) {
  // Saving the settings with no key clears the one from SetUp. The call then fails before anything
  // is sent, and the logged error has the same text as the answer.
  apply_saved_ai_settings(AiSettings{"openai", std::nullopt, std::nullopt, std::nullopt, server.base_url()});
  auto answer = pelmora::testing::invoke_command("chat_with_ai", {{"messages", Json::array()}, {"contextContent", ""}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "AI 对话失败: API Key 无效");
  EXPECT_NE(log.text().find(" ERROR AI 对话失败: API Key 无效\n"), std::string::npos);
  EXPECT_TRUE(server.chats().empty());
}

TEST_F(Chat, TheCommandReadsMessagesAsRecordsAndAnswersTheReplyText) {
  server.reply_with("回复 \"带引号\"");
  // One message is an object with an unknown key, which is ignored, and the other is an array of
  // role and content. Both forms may stand in the same list.
  auto answer = pelmora::testing::invoke_command(
      "chat_with_ai", Json::parse(R"({"messages":[{"role":"user","content":"问","extra":1},["assistant","答"]],)"
                                  R"("contextContent":"文案"})"));
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The answer is a JSON string, so its dump shows the reply's quotes escaped.
  EXPECT_EQ(answer->dump(), R"("回复 \"带引号\"")");
  auto sent = server.messages_of(server.chats().back());
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].role, "assistant");

  // A bad message is reported under the argument messages, with the reason from the record reader.
  // A missing argument is reported under its own name.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {R"({"messages":[{"role":"user"}],"contextContent":""})",
       "invalid args `messages` for command `chat_with_ai`: missing field `content`"},
      {R"({"messages":[{"role":"user","content":5}],"contextContent":""})",
       "invalid args `messages` for command `chat_with_ai`: invalid type: integer `5`, expected a string"},
      {R"({"messages":[["user"]],"contextContent":""})",
       "invalid args `messages` for command `chat_with_ai`: invalid length 1, expected struct ChatMessage with 2 "
       "elements"},
      {R"({"messages":[]})",
       "invalid args `contextContent` for command `chat_with_ai`: command chat_with_ai missing required key "
       "contextContent"},
  };
  // A successful chat has already been recorded in this test, so the check at the end compares
  // with this count and not with zero.
  std::size_t before = server.chats().size();
  for (const auto& [args, expected] : refused) {
    auto refusal = pelmora::testing::invoke_command("chat_with_ai", Json::parse(args));
    ASSERT_FALSE(refusal.ok()) << args;
    EXPECT_EQ(refusal.error(), expected);
  }
  EXPECT_EQ(server.chats().size(), before);
}

TEST_F(Chat, NoKeyLeavesTheMachineInTheLogOrAnyAnswer) {
  const std::string key = "sk-test-SECRET";
  // Replies get all the time they need; the held one is ended by a short limit.
  auto use_limit = [this](std::chrono::milliseconds limit) {
    ProviderSettings providers;
    providers.kesmia_base = providers.openai_base = server.base_url();
    providers.completion_timeout = providers.kesmia_chat_timeout = limit;
    install_settings(providers);
  };
  // The provider quotes the Authorization header back in its error bodies.
  auto echo = [](int status) {
    // The status is captured by value because the handler runs on the server after echo has
    // returned.
    return [status](const httplib::Request& req, httplib::Response& res) {
      res.status = status;
      res.set_content("{\"error\":\"bad credentials: " + req.get_header_value("Authorization") + "\"}",
                      "application/json");
    };
  };
  std::vector<std::string> answers;
  for (const char* provider : {"kesmia", "openai"}) {
    apply_saved_ai_settings(AiSettings{provider, key, key, std::nullopt, server.base_url()});
    // The steps are a good reply, a 401 and a 500 that quote the key, and a timeout. Two providers
    // make eight answers, stored at provider * 4 + step.
    for (int step = 0; step < 4; ++step) {
      // The held reply would last the full minute under the long limit, so this step alone gets
      // 300 ms.
      use_limit(step == 3 ? 300ms : 60s);
      if (step == 0) server.reply_with("好");
      if (step == 1) server.set_handler(echo(401));
      if (step == 2) server.set_handler(echo(500));
      if (step == 3) server.set_handler(pelmora::testing::held_before_status(server));
      auto answer = pelmora::testing::invoke_command(
          "chat_with_ai", {{"messages", Json::array({Json::array({"user", "问"})})}, {"contextContent", "文案"}});
      answers.push_back(answer.ok() ? answer->dump() : answer.error());
    }
  }
  ASSERT_EQ(answers.size(), 8u);
  // Index 2 is kesmia's 500: the error body is passed on with the key replaced.
  EXPECT_EQ(
      answers[2],
      R"(AI 对话失败: API 调用失败: 状态码: 500 Internal Server Error, 响应: {"error":"bad credentials: Bearer ***"})");
  // Index 5 is openai's 401, where the provider's body is not repeated at all.
  EXPECT_EQ(answers[5], "AI 对话失败: API Key 无效");
  for (const auto& answer : answers) EXPECT_EQ(answer.find("SECRET"), std::string::npos) << answer;
  std::string text = log.text();
  // Proves that the tail did capture the failures. Without it, the search below could pass on an
  // empty log.
  EXPECT_NE(text.find("AI 对话失败: 网络错误: Operation timed out"), std::string::npos) << text;
  EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
}

}  // namespace
}  // namespace pelmora::ai
