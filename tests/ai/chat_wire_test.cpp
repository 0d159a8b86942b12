/*
 * Compares chat_request_body byte for byte with the compact dump of an equal Json object, so a
 * difference in escaping, key order or number format fails the test. Input that is not UTF-8 is
 * parsed back instead and its content compared.
 */
#include "ai/chat_wire.hpp"

#include <gtest/gtest.h>

#include "utils/json/json.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::ai {
namespace {

// The body as the JSON library writes the same object compactly.
std::string library_body(const std::string& model, const std::vector<ChatMessage>& messages) {
  Json list = Json::array();
  for (const auto& m : messages) list.push_back(Json{{"role", m.role}, {"content", m.content}});
  Json body = Json::object();
  // Insertion order matters: the literal expected below has model before messages.
  body["model"] = model;
  body["messages"] = list;
  body["temperature"] = 0.7;
  return body.dump();
}

TEST(ChatWire, TheBodyIsWhatTheJsonLibraryWritesForEveryKindOfCharacter) {
  std::string controls;
  // NUL is included; appending char by char keeps it from ending the string.
  for (char c = 0; c < 0x20; ++c) controls += c;
  const std::vector<ChatMessage> messages = {
      {"system", ""},
      {"user", "引号\" 反斜杠\\ 斜杠/ 制表\t 换行\n 回车\r"},
      {"assistant", controls + "\x7f"},
      {"User", "😀 é ü 〇 \u2028 \uFEFF"},
      {"", std::string(3000, 'a') + "字"},
  };
  EXPECT_EQ(chat_request_body("kesmia-seed-1-8-251228", messages), library_body("kesmia-seed-1-8-251228", messages));
  EXPECT_EQ(chat_request_body("default", {}), R"({"model":"default","messages":[],"temperature":0.7})");
}

TEST(ChatWire, BytesThatAreNotUtf8AreReplacedSoTheBodyStaysJson) {
  // 0xFF cannot occur in UTF-8 and 0xC3 lacks its continuation byte, so each becomes one U+FFFD
  // while "(" survives.
  std::string body = chat_request_body("gpt-4", {{"user", std::string("ab\xff\xc3(") + "字"}});
  EXPECT_TRUE(is_valid_utf8(body));
  EXPECT_EQ(SortedJson::parse(body)["messages"][0]["content"], "ab\uFFFD\uFFFD(字");
}

}  // namespace
}  // namespace pelmora::ai
