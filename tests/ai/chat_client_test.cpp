/*
 * Sends conversations through complete_chat to a recording server that plays all providers at
 * once, and checks the exact request and the text of the outcome. A test first installs bases and
 * time limits, then picks a provider with choose(), and then calls outcome(), which turns a reply
 * or an error into one comparable string. Both kinds of settings are process-wide and are replaced
 * as a whole, so a test can change limits or provider between two calls. The request log grows
 * through a test, which is why some checks compare counts from before and after a call.
 */
#include "ai/chat_client.hpp"

#include <gtest/gtest.h>

#include "ai/provider_settings.hpp"
#include "support/chat_server.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::ai {
namespace {

using namespace std::chrono_literals;
using pelmora::testing::ChatServer;

// Holds a line break, quotes, a backslash, an emoji and an accented letter. The expected body
// shows the first three escaped and the others sent as plain UTF-8.
const std::vector<ChatMessage> kTwoMessages = {{"system", "你好\n\"引号\"\\"}, {"user", "😀 é"}};

// Every provider's base and the local server on one recording stand-in.
class ChatClient : public ::testing::Test {
 protected:
  void SetUp() override { use_limits(10s, 10s); }

  // Can be called again in the middle of a test. The completion limit holds for all requests
  // except kesmia's chat, which has the second one.
  void use_limits(std::chrono::milliseconds completion, std::chrono::milliseconds kesmia_chat) {
    ProviderSettings providers;
    providers.kesmia_base = server.base_url();
    providers.openai_base = server.base_url();
    providers.deepseek_base = server.base_url();
    providers.completion_timeout = completion;
    providers.kesmia_chat_timeout = kesmia_chat;
    install_settings(providers);
  }

  // Selects the provider with the key "sk-<provider>" (or none) and the stand-in as the local server.
  void choose(const std::string& provider, bool with_key = true, std::string lm_studio_url = "") {
    // The key goes to the chosen provider's field and the other fields stay empty, so a client
    // that read the wrong field would find no key and fail.
    auto key = [&](const char* id) {
      return with_key && provider == id ? std::optional("sk-" + provider) : std::nullopt;
    };
    apply_saved_ai_settings(AiSettings{provider, key("kesmia"), key("openai"), key("deepseek"),
                                       lm_studio_url.empty() ? server.base_url() : lm_studio_url});
  }

  // The reply, or the printed error.
  std::string outcome(ChatPurpose purpose = ChatPurpose::Chat,
                      const std::vector<ChatMessage>& messages = kTwoMessages) {
    auto reply = complete_chat(messages, purpose);
    return reply ? *reply : "error: " + reply.error().text();
  }

  ChatServer server;
};

TEST_F(ChatClient, EachProviderGetsItsPathModelHeadersAndTheExactBody) {
  struct Case {
    std::string provider, path, model;
    bool keyed;
  };
  for (const auto& c : std::vector<Case>{{"kesmia", "/api/v3/chat/completions", "kesmia-seed-1-8-251228", true},
                                         {"openai", "/v1/chat/completions", "gpt-4", true},
                                         {"deepseek", "/v1/chat/completions", "deepseek-chat", true},
                                         {"lmstudio", "/v1/chat/completions", "default", false}}) {
    choose(c.provider);
    // Taken before the call because the log keeps the requests of earlier rounds. The difference
    // is 0 for a provider with a key and 1 for the local server.
    std::size_t model_lists = server.seen_at("/v1/models").size();
    EXPECT_EQ(outcome(), "好的") << c.provider;
    auto chats = server.chats();
    ASSERT_FALSE(chats.empty());
    const auto& sent = chats.back();
    EXPECT_EQ(sent.target, c.path) << c.provider;
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    // A provider without a key must send no Authorization header at all, not an empty one.
    EXPECT_EQ(sent.has_header("Authorization"), c.keyed) << c.provider;
    if (c.keyed) EXPECT_EQ(sent.header("Authorization"), "Bearer sk-" + c.provider);
    EXPECT_EQ(sent.body, R"({"model":")" + c.model +
                             R"(","messages":[{"role":"system","content":"你好\n\"引号\"\\"},)"
                             R"({"role":"user","content":"😀 é"}],"temperature":0.7})");
    // The local server's model list is asked first, every time.
    EXPECT_EQ(server.seen_at("/v1/models").size() - model_lists, c.keyed ? 0u : 1u) << c.provider;
  }
  EXPECT_EQ(server.chats().size(), 4u);
}

// The base ends in a slash and the path begins with one, so the request goes to a target with two
// slashes. The model list check passes here too, or no chat would be sent.
TEST_F(ChatClient, TheLocalServerAddressIsUsedAsGivenTrailingSlashIncluded) {
  choose("lmstudio", false, server.base_url() + "/");
  EXPECT_EQ(outcome(), "好的");
  ASSERT_EQ(server.chats().size(), 1u);
  EXPECT_EQ(server.chats()[0].target, "//v1/chat/completions");
}

TEST_F(ChatClient, WithoutAKeyOrARunningLocalServerNothingIsSent) {
  for (const char* provider : {"kesmia", "openai", "deepseek"}) {
    // A missing key is noticed before any request, so the chat log stays empty for all three.
    choose(provider, false);
    EXPECT_EQ(outcome(), "error: API Key 无效") << provider;
  }
  server.set_models_status(404);
  choose("lmstudio");
  EXPECT_EQ(outcome(), "error: 服务不可用: LM Studio 未运行");
  EXPECT_TRUE(server.chats().empty());
  // The local server was asked for its list once, and the 404 stopped the chat that would have
  // followed.
  EXPECT_EQ(server.seen_at("/v1/models").size(), 1u);
}

// The chat's reply is held until the chat has given up, so only its limit can end
// it; the analysis's reply comes 600 ms late: past the chat's limit, well within its own.
TEST_F(ChatClient, KesmiaChatHasTheShorterLimitAndItsAnalysisTheLongerOne) {
  // The limits are far apart on purpose: with a completion limit of 60 s, a chat that gives up
  // quickly must have used the 200 ms one.
  use_limits(60s, 200ms);
  server.set_handler(pelmora::testing::held_before_status(server));
  choose("kesmia");
  std::string chat = outcome(ChatPurpose::Chat);
  EXPECT_EQ(chat.rfind("error: 网络错误: ", 0), 0u) << chat;
  EXPECT_NE(chat.find("timed out"), std::string::npos) << chat;
  // At 600 ms this reply would miss the chat's 200 ms limit, so receiving it proves that the
  // purpose selects the limit even for the same provider.
  server.set_handler(pelmora::testing::after_delay(600ms, "慢慢来"));
  EXPECT_EQ(outcome(ChatPurpose::Analysis), "慢慢来");
}

TEST_F(ChatClient, EveryOtherProviderEndsOnTheCompletionLimit) {
  // Now the completion limit is the short one. The purpose must make no difference for these
  // providers.
  use_limits(300ms, 10s);
  server.set_handler(pelmora::testing::held_before_status(server));
  for (const char* provider : {"openai", "deepseek", "lmstudio"}) {
    choose(provider);
    for (auto purpose : {ChatPurpose::Chat, ChatPurpose::Analysis}) {
      std::string text = outcome(purpose);
      EXPECT_EQ(text.rfind("error: 网络错误: ", 0), 0u) << provider << ": " << text;
      EXPECT_NE(text.find("timed out"), std::string::npos) << provider << ": " << text;
    }
  }
}

TEST_F(ChatClient, RepliesAndStatusesBecomeTheirErrors) {
  using pelmora::testing::chat_reply_body;
  // These two wrap a preparation in a closure that the loop runs just before its request. Status,
  // body and handler are captured by value because the table outlives the calls that build it.
  auto answer = [this](int status, std::string body) { return [this, status, body] { server.answer(status, body); }; };
  auto handler = [this](pelmora::testing::ChatHandler h) { return [this, h] { server.set_handler(h); }; };
  const std::string two_choices = R"({"choices":[{"message":{"role":"assistant","content":"第一"},"extra":1},)"
                                  R"({"message":{"role":"assistant","content":"第二"}}],"model":"x"})";
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string provider;
    std::string expected;  // a text ending in "..." is a prefix
  };
  // Any 2xx status counts as success, as 299 shows. A 401 means an invalid key for openai and
  // deepseek, but stays an ordinary status error for kesmia and the local server. All choices are
  // checked although the first one alone is used, so a broken second choice fails the reply. A
  // connection cut in the body is a parse failure after a 2xx status, while after a 500 the status
  // still decides and the missing body is left empty.
  const std::vector<Case> cases = {
      {"200", answer(200, chat_reply_body("")), "openai", ""},
      {"299", answer(299, chat_reply_body("边缘")), "openai", "边缘"},
      {"first of two", answer(200, two_choices), "openai", "第一"},
      {"array message", answer(200, R"({"choices":[{"message":["assistant","数组"]}]})"), "openai", "数组"},
      {"empty choices", answer(200, R"({"choices":[]})"), "openai", "error: 响应解析失败: 空响应"},
      {"no choices", answer(200, R"({"data":[]})"), "openai",
       "error: 响应解析失败: error decoding response body: missing field `choices`"},
      {"null content", answer(200, R"({"choices":[{"message":{"role":"assistant","content":null}}]})"), "openai",
       "error: 响应解析失败: error decoding response body: invalid type: null, expected a string for `content`"},
      {"second without content",
       answer(200, R"({"choices":[{"message":{"role":"assistant","content":"a"}},{"message":{"role":"x"}}]})"),
       "openai", "error: 响应解析失败: error decoding response body: missing field `content`"},
      {"content twice", answer(200, R"({"choices":[{"message":{"role":"assistant","content":"a","content":"b"}}]})"),
       "openai", "error: 响应解析失败: error decoding response body: duplicate field `content`"},
      {"not JSON", answer(200, "<html>busy</html>"), "openai",
       "error: 响应解析失败: error decoding response body: parse error at line 1, column 1..."},
      {"401 openai", answer(401, "bad key"), "openai", "error: API Key 无效"},
      {"401 deepseek", answer(401, "bad key"), "deepseek", "error: API Key 无效"},
      {"401 kesmia", answer(401, "bad key"), "kesmia", "error: API 调用失败: 状态码: 401 Unauthorized, 响应: bad key"},
      {"401 lmstudio", answer(401, "bad key"), "lmstudio",
       "error: API 调用失败: 状态码: 401 Unauthorized, 响应: bad key"},
      {"404", answer(404, "no such model"), "openai",
       "error: API 调用失败: 状态码: 404 Not Found, 响应: no such model"},
      {"599", answer(599, "busy"), "deepseek", "error: API 调用失败: 状态码: 599 <unknown status code>, 响应: busy"},
      {"301", handler([this](const httplib::Request&, httplib::Response& res) {
         // The redirect points back to this same server, so a client that followed it would be
         // seen here as a second request.
         res.set_redirect(server.base_url() + "/elsewhere/chat/completions", 301);
         res.set_content("moved", "text/plain");
       }),
       "kesmia", "error: API 调用失败: 状态码: 301 Moved Permanently, 响应: moved"},
      {"2xx cut after the headers", handler(pelmora::testing::cut_after_headers(200)), "openai",
       "error: 响应解析失败: transfer closed with 88 bytes remaining to read"},
      {"500 cut after the headers", handler(pelmora::testing::cut_after_headers(500)), "openai",
       "error: API 调用失败: 状态码: 500 Internal Server Error, 响应: "},
  };
  for (const auto& c : cases) {
    c.arrange();
    choose(c.provider);
    // The comparison after the call expects exactly one more request, which rules out retries as
    // well as followed redirects.
    std::size_t before = server.chats().size();
    std::string got = outcome();
    if (c.expected.size() > 3 && c.expected.ends_with("..."))
      EXPECT_EQ(got.rfind(c.expected.substr(0, c.expected.size() - 3), 0), 0u) << c.name << ": " << got;
    else
      EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(server.chats().size(), before + 1) << c.name << ": one request, no redirect followed";
  }
}

// A hostile or broken provider can neither fill the memory, nor the error text, nor the stack.
TEST_F(ChatClient, OutsizedAndHostileRepliesGiveShortErrors) {
  // Sets the key that the next body contains. It fills bytes 505 to 513 of that body, counted from
  // 0, so a preview cut first and cleaned afterwards could keep the start of the key without
  // recognizing it.
  choose("openai");
  // The key sits across the preview's cut: hidden before the cut, not a piece of it left.
  server.answer(404, std::string(505, 'x') + "sk-openai" + std::string(1 << 20, 'y'));
  std::string error_page = outcome();
  EXPECT_EQ(error_page.rfind("error: API 调用失败: 状态码: 404 Not Found, 响应: xxx", 0), 0u) << error_page;
  EXPECT_LT(error_page.size(), 1024u);
  EXPECT_NE(error_page.find("…(共 "), std::string::npos) << error_page;
  // Searching for the first three characters also finds a fragment of the key, which a search for
  // the whole key would miss.
  EXPECT_EQ(error_page.find("sk-"), std::string::npos) << error_page;

  // One byte more than the limit of 16 * 1048576 = 16777216. The error names the length, so the
  // limit acts before the JSON reader sees these blanks.
  server.answer(200, std::string((16 << 20) + 1, ' '));
  EXPECT_EQ(outcome(), "error: 响应解析失败: reply body longer than 16777216 bytes");

  // This body is far below the size limit but nests 100000 arrays, so the depth limit of 128 has
  // to stop it.
  server.answer(200, std::string(100000, '[') + std::string(100000, ']'));
  EXPECT_EQ(outcome(), "error: 响应解析失败: error decoding response body: JSON nested deeper than 128 levels");
}

// Held replies: only the limit ends them. A loaded machine may not connect, or
// deliver the status and the body's first bytes, before the limit, which would make
// the second case a network error too: it repeats with a longer limit until they
// arrive first.
TEST_F(ChatClient, ATimeLimitBeforeTheStatusIsNetworkAndDuringTheBodyAParseFailure) {
  use_limits(300ms, 300ms);
  choose("deepseek");
  server.set_handler(pelmora::testing::held_before_status(server));
  // No status arrives at all, which makes the timeout a network error. The same timeout after a
  // status is reported as an unreadable reply.
  std::string before = outcome();
  EXPECT_EQ(before.rfind("error: 网络错误: Operation timed out", 0), 0u) << before;
  server.set_handler(pelmora::testing::held_in_body(server));
  std::string during;
  // Tries 300, 1200, 4800 and 19200 ms. The next value, 76800 ms, is past the bound, so there are
  // at most four attempts.
  for (std::chrono::milliseconds limit = 300ms; limit <= 20s; limit *= 4) {
    use_limits(limit, limit);
    during = outcome();
    // Any outcome other than a network error ends the loop, and the check below then decides
    // whether it is the right one.
    if (during.rfind("error: 网络错误: ", 0) != 0) break;
  }
  EXPECT_EQ(during.rfind("error: 响应解析失败: Operation timed out", 0), 0u) << during;
}

TEST_F(ChatClient, ARefusedConnectionOrABadKeyIsANetworkError) {
  ProviderSettings providers;
  // Nothing listens on this port, so the connection itself is refused.
  providers.openai_base = "http://127.0.0.1:" + std::to_string(pelmora::testing::closed_port());
  providers.deepseek_base = server.base_url();
  install_settings(providers);
  choose("openai");
  std::string refused = outcome();
  EXPECT_EQ(refused.rfind("error: 网络错误: Failed to connect", 0), 0u) << refused;
  // The line break in this key would end the header and begin another one. The client refuses the
  // value before sending, as the empty chat log shows, and reports it as a network error.
  apply_saved_ai_settings(AiSettings{"deepseek", std::nullopt, std::nullopt, "sk-1\r\nX-Injected: yes", ""});
  EXPECT_EQ(outcome(), "error: 网络错误: invalid value for header Authorization");
  EXPECT_TRUE(server.chats().empty());
}

TEST_F(ChatClient, AKeyQuotedBackByTheProviderIsHidden) {
  server.set_handler([](const httplib::Request& req, httplib::Response& res) {
    res.status = 500;
    // The header is quoted twice because hiding just the first occurrence would not be enough. The
    // word Bearer stays, since the key alone is replaced.
    res.set_content(
        "rejected " + req.get_header_value("Authorization") + " twice: " + req.get_header_value("Authorization"),
        "text/plain");
  });
  choose("kesmia");
  EXPECT_EQ(outcome(),
            "error: API 调用失败: 状态码: 500 Internal Server Error, 响应: rejected Bearer *** twice: Bearer ***");
}

}  // namespace
}  // namespace pelmora::ai
