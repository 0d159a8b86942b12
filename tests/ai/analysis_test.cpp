#include "ai/analysis.hpp"

#include <gtest/gtest.h>

#include "ai/ai_settings.hpp"
#include "ai/analysis_reply.hpp"
#include "ai/knowledge/knowledge_base_slot.hpp"
#include "ai/knowledge/open_knowledge_base.hpp"
#include "ai/provider_settings.hpp"
#include "ipc/records/ai_records.hpp"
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

// What a readable reply without usable sections gives. The key references is always there,
// although it comes from the knowledge-base search and not from the model.
const std::string kEmpty = R"({"hook":null,"buildup":[],"climax":null,"ending":null,"references":[]})";

// Results are compared in their serialized form, which also pins key names, key order and the
// difference between null and empty strings.
std::string parsed(const std::string& reply) {
  auto result = parse_analysis_response(reply);
  return result ? ipc::to_json(*result).dump() : "error: " + result.error().text();
}

TEST(AnalysisReply, OddShapesGiveEmptySectionsAndOnlyUnreadableTextFails) {
  const std::string full =
      R"({"hook":{"text":"开头","technique":"悬念","effectiveness":"好"},"buildup":[{"text":"铺垫","purpose":"目的"}],)"
      R"("climax":{"text":"高潮","technique":"反转"},"ending":{"text":"结尾","call_to_action":"关注"}})";
  const std::string full_result =
      R"({"hook":{"text":"开头","technique":"悬念","effectiveness":"好"},"buildup":[{"text":"铺垫","purpose":"目的"}],)"
      R"("climax":{"text":"高潮","technique":"反转"},"ending":{"text":"结尾","call_to_action":"关注"},"references":[]})";
  // An expected text made of this prefix and "..." is compared as a prefix, because the JSON
  // reader's own description follows and differs from case to case.
  const std::string reader_failure = "error: 响应解析失败: JSON 解析失败: ";
  // Prose or a code fence around one object is tolerated, but two objects with prose between them
  // are not one JSON value and fail. A null section stays null, whereas one of the wrong type
  // becomes a section of empty strings. Buildup items need a string text: of the six in the mixed
  // list two remain, and the purpose 7 turns into an empty string. Keys are case-sensitive, and
  // the last of two equal keys wins.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {full, full_result},
      {"以下是分析结果：\n```json\n" + full + "\n```\n希望有帮助。", full_result},
      {"  \n" + full + "\t\n", full_result},
      {"这段文案没有明显的结构。", reader_failure + "..."},
      {"", reader_failure + "..."},
      {"} 先闭后开 {", reader_failure + "..."},
      {R"({"hook":null} 还有 {"climax":null})", reader_failure + "..."},
      {R"([1,"x"])", kEmpty},
      {R"("只是字符串")", kEmpty},
      {"{}", kEmpty},
      {R"({"hook":null,"climax":null,"ending":null,"buildup":null})", kEmpty},
      {R"({"hook":"开头","climax":3,"ending":[1]})",
       R"({"hook":{"text":"","technique":"","effectiveness":""},"buildup":[],"climax":{"text":"","technique":""},)"
       R"("ending":{"text":"","call_to_action":""},"references":[]})"},
      {R"({"hook":{"text":1,"technique":"悬念"}})",
       R"({"hook":{"text":"","technique":"悬念","effectiveness":""},"buildup":[],"climax":null,"ending":null,)"
       R"("references":[]})"},
      {R"({"buildup":["字符串",{"purpose":"无文本"},{"text":"有文本"},{"text":5},{"text":"甲","purpose":7},null]})",
       R"({"hook":null,"buildup":[{"text":"有文本","purpose":""},{"text":"甲","purpose":""}],"climax":null,)"
       R"("ending":null,"references":[]})"},
      {R"({"buildup":{"text":"不是数组"}})", kEmpty},
      {R"({"Hook":{"text":"大小写"},"hook":null,"hook":{"text":"后来的"}})",
       R"({"hook":{"text":"后来的","technique":"","effectiveness":""},"buildup":[],"climax":null,"ending":null,)"
       R"("references":[]})"},
  };
  for (const auto& [reply, expected] : cases) {
    std::string got = parsed(reply);
    // Cuts off the three dots; rfind with position 0 then tests whether the reply's result starts
    // with the rest.
    if (expected.ends_with("..."))
      EXPECT_EQ(got.rfind(expected.substr(0, expected.size() - 3), 0), 0u) << reply << " -> " << got;
    else
      EXPECT_EQ(got, expected) << reply;
  }
  // The reader's own description follows the prefix.
  EXPECT_EQ(parsed("plain"), reader_failure +
                                 "parse error at line 1, column 1: syntax error while parsing value - "
                                 "invalid literal; last read: 'p'");
}

// An item without a purpose still counts, so the array gives two items.
TEST(AnalysisReply, BuildupItemsOfAnythingButAnArrayAreNone) {
  EXPECT_TRUE(parse_buildup_items(SortedJson::object()).empty());
  EXPECT_EQ(parse_buildup_items(SortedJson::parse(R"([{"text":"a","purpose":"b"},{"text":"c"}])")).size(), 2u);
}

// Analysis through kesmia on a recording stand-in, with the knowledge-base slot emptied.
class Analysis : public ::testing::Test {
 protected:
  // The server member already exists when this runs, so its address can be installed as the
  // provider's base.
  void SetUp() override {
    ProviderSettings providers;
    providers.kesmia_base = server.base_url();
    providers.completion_timeout = 10s;
    providers.kesmia_chat_timeout = 10s;
    install_settings(providers);
    apply_saved_ai_settings(AiSettings{"kesmia", "sk-kesmia", std::nullopt, std::nullopt, server.base_url()});
    // The default reply has words in front of its object, so the tests that keep it also pass
    // through the extraction step.
    server.reply_with(R"(好的：{"hook":{"text":"开头"},"buildup":[],"climax":null,"ending":null})");
    empty_knowledge_base_slot();
  }
  void TearDown() override { empty_knowledge_base_slot(); }

  ipc::Answer analyze(const std::string& content) {
    return pelmora::testing::invoke_command("analyze_content", {{"content", content}});
  }
  // Looks at the latest request. The analysis sends a single user message with the instructions
  // and the transcript together, and no system message.
  std::string sent_text() {
    auto sent = server.messages_of(server.chats().back());
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.at(0).role, "user");
    return sent.at(0).content;
  }

  const std::string prompt = pelmora::testing::read_fixture("ai/analysis_prompt.txt");
  ChatServer server;
  LogTail log;
};

TEST_F(Analysis, WithoutAKnowledgeBaseTheMessageEndsWithTheHeading) {
  auto answer = analyze("一二三四五六七八九十");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->dump(),
            R"({"hook":{"text":"开头","technique":"","effectiveness":""},"buildup":[],"climax":null,"ending":null,)"
            R"("references":[]})");
  // The reference heading is sent even when nothing follows it.
  EXPECT_EQ(sent_text(), prompt + "一二三四五六七八九十" + "\n\n参考知识：\n");
  std::string text = log.text();
  // The logged length counts characters, not bytes: the ten characters here take 30 bytes in
  // UTF-8.
  EXPECT_NE(text.find(" INFO 开始 AI 内容分析，内容长度: 10 字符\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" INFO AI 分析完成\n"), std::string::npos);
  // An empty slot is skipped silently, so the log must not mention the knowledge base at all.
  EXPECT_EQ(text.find("知识库"), std::string::npos);
}

TEST_F(Analysis, TwoHitsAreSentAndReturnedInSearchOrder) {
  KnowledgeSearchStandIn kb(
      std::vector<KbSearchHit>{search_hit("d1", "甲.txt", "片段一"), search_hit("d2", "乙.pdf", "片段二")});
  auto result = analyze_content("整段文案\n第二行", &kb);
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(ipc::to_json(*result)["references"].dump(),
            R"([{"document_id":"d1","document_name":"甲.txt","snippet":"片段一"},)"
            R"({"document_id":"d2","document_name":"乙.pdf","snippet":"片段二"}])");
  // Each hit is written as its document name in brackets and the snippet, with a blank line
  // between hits. The order is that of the search.
  EXPECT_EQ(sent_text(), prompt + "整段文案\n第二行\n\n参考知识：\n【甲.txt】片段一\n\n【乙.pdf】片段二");
  // The whole transcript, line break included, is the search query, and at most three hits are
  // asked for.
  EXPECT_EQ(kb.queries(), std::vector<std::string>{"整段文案\n第二行"});
  EXPECT_EQ(kb.limits(), std::vector<std::size_t>{3});
  EXPECT_NE(log.text().find(" INFO 从知识库找到 2 条相关内容\n"), std::string::npos);
}

TEST_F(Analysis, AFailingSearchIsAWarningAndTheAnalysisGoesOn) {
  KnowledgeSearchStandIn kb(err("向量数据库错误: 向量搜索失败: disk I/O error"));
  auto result = analyze_content("文案", &kb);
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_TRUE(result->references.empty());
  EXPECT_EQ(sent_text(), prompt + "文案\n\n参考知识：\n");
  EXPECT_NE(log.text().find(" WARN 知识库搜索失败: 向量数据库错误: 向量搜索失败: disk I/O error\n"), std::string::npos);
}

// The command searches the knowledge base that is open when the call arrives.
TEST_F(Analysis, TheCommandSearchesTheOpenKnowledgeBase) {
  pelmora::testing::TempHome home;
  pelmora::testing::write_file(home.dir() / "甲.txt", "开头要快");
  ASSERT_TRUE(open_knowledge_base((home.dir() / "kb.db").string()).ok());
  // The document id is known only after the file has been added, so the expected references are
  // built from the returned record.
  auto added = current_knowledge_base()->add_file(home.dir() / "甲.txt", "笔记");
  ASSERT_TRUE(added.ok()) << added.error().text();
  auto answer = analyze("文案");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ((*answer)["references"].dump(),
            R"([{"document_id":")" + added->id + R"(","document_name":"甲.txt","snippet":"开头要快"}])");
  EXPECT_EQ(sent_text(), prompt + "文案\n\n参考知识：\n【甲.txt】开头要快");
}

TEST_F(Analysis, UnreadableRepliesAndFailedCallsAnswerBehindThePrefix) {
  // This reply holds no JSON, so the call to the provider succeeds and the failure comes from
  // reading the reply. The 503 below fails earlier, in the call itself, but both get the same
  // outer prefix.
  server.reply_with("抱歉，我无法分析。");
  auto unreadable = analyze("文案");
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().rfind("AI 分析失败: 响应解析失败: JSON 解析失败: parse error at line 1", 0), 0u)
      << unreadable.error();
  server.answer(503, "overloaded");
  auto refused = analyze("文案");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "AI 分析失败: API 调用失败: 状态码: 503 Service Unavailable, 响应: overloaded");
  std::string text = log.text();
  EXPECT_NE(text.find(" ERROR AI 分析失败: 响应解析失败: JSON 解析失败: "), std::string::npos) << text;
  EXPECT_NE(text.find(" ERROR AI 分析失败: API 调用失败: 状态码: 503"), std::string::npos) << text;
  // An argument of the wrong type is refused while the arguments are read, without the analysis
  // prefix.
  EXPECT_EQ(pelmora::testing::invoke_command("analyze_content", {{"content", 5}}).error(),
            "invalid args `content` for command `analyze_content`: invalid type: integer `5`, expected a string");
}

}  // namespace
}  // namespace pelmora::ai
