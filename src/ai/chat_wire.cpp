/*
 * Writes the JSON body of a chat request by hand and reads the reply through the JSON library. On
 * the way out each piece of caller text passes through append_json_string, which keeps the body
 * valid whatever the messages contain. On the way in the reply is parsed, then read_choices checks
 * its shape through read_message and text_member, and the first failure comes back as a
 * response_parse error.
 */
#include "ai/chat_wire.hpp"

#include "utils/json/json.hpp"
#include "utils/json/json_parse.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::ai {
namespace {

constexpr float kTemperature = 0.7f;

// Appends `text` as a JSON string, as the JSON library writes it compactly:
// UTF-8 as it is, quote, backslash and control characters escaped. Text that is
// not valid UTF-8 has its faulty bytes replaced first.
void append_json_string(std::string& out, std::string_view text) {
  // The lossy copy is valid UTF-8, so the recursion goes one level deep at most.
  if (!is_valid_utf8(text)) {
    append_json_string(out, utf8_lossy(text));
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto ch = static_cast<unsigned char>(text[i]);
    // Bytes of 0x80 and above belong to multi-byte characters and stay in the run; the unsigned
    // cast keeps them from comparing as negative and so below 0x20.
    if (ch >= 0x20 && ch != '"' && ch != '\\') continue;
    // For the text a"b the quote at index 1 copies the a and moves run to 2; the append after the
    // loop brings the b.
    out.append(text, run, i - run);
    run = i + 1;
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[ch >> 4];
        out += kHex[ch & 15];
    }
  }
  out.append(text, run, text.size() - run);
  out += '"';
}

std::string invalid_type(const SortedJson& found, std::string_view expected) {
  return "invalid type: " + std::string(found.type_name()) + ", expected " + std::string(expected);
}

Result<std::string> text_member(const SortedJson& value, std::string_view what) {
  if (!value.is_string()) return err(invalid_type(value, "a string for `" + std::string(what) + "`"));
  return value.get<std::string>();
}

// An object with role and content, or the array [role, content].
Result<ChatMessage> read_message(const SortedJson& value) {
  if (value.is_array()) {
    if (value.size() != 2)
      return err("invalid length " + std::to_string(value.size()) + ", expected struct ChatMessage with 2 elements");
    PELMORA_TRY(auto role, text_member(value[0], "role"));
    PELMORA_TRY(auto content, text_member(value[1], "content"));
    return ChatMessage{std::move(role), std::move(content)};
  }
  if (!value.is_object()) return err(invalid_type(value, "struct ChatMessage"));
  // Both keys are looked up before either type is checked, so a missing content is reported even
  // when role is not a string.
  auto role = value.find("role");
  if (role == value.end()) return err("missing field `role`");
  auto content = value.find("content");
  if (content == value.end()) return err("missing field `content`");
  PELMORA_TRY(auto role_text, text_member(*role, "role"));
  PELMORA_TRY(auto content_text, text_member(*content, "content"));
  return ChatMessage{std::move(role_text), std::move(content_text)};
}

Result<std::vector<ChatMessage>> read_choices(const SortedJson& reply) {
  if (!reply.is_object()) return err(invalid_type(reply, "struct ChatResponse"));
  auto choices = reply.find("choices");
  if (choices == reply.end()) return err("missing field `choices`");
  if (!choices->is_array()) return err(invalid_type(*choices, "a sequence of choices"));
  std::vector<ChatMessage> messages;
  messages.reserve(choices->size());
  // The later choices are read too, though read_chat_response uses the first alone: one malformed
  // choice fails the whole reply.
  for (const auto& choice : *choices) {
    if (!choice.is_object()) return err(invalid_type(choice, "struct ChatChoice"));
    auto message = choice.find("message");
    if (message == choice.end()) return err("missing field `message`");
    PELMORA_TRY(auto read, read_message(*message));
    messages.push_back(std::move(read));
  }
  return messages;
}

}  // namespace

std::string chat_request_body(std::string_view model, const std::vector<ChatMessage>& messages) {
  // Written directly: a long conversation's body is mostly text to copy, which
  // the general serializer would decode character by character.
  std::size_t size = 64 + model.size();
  // 32 covers the 25 bytes of key names and punctuation that a message adds; the extra eighth
  // below leaves room for escapes, and a body needing more just grows.
  for (const auto& m : messages) size += 32 + m.role.size() + m.content.size();
  std::string body;
  body.reserve(size + size / 8);
  body += R"({"model":)";
  append_json_string(body, model);
  body += R"(,"messages":[)";
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) body += ',';
    body += R"({"role":)";
    append_json_string(body, messages[i].role);
    body += R"(,"content":)";
    append_json_string(body, messages[i].content);
    body += '}';
  }
  body += R"(],"temperature":)";
  body += float_shortest_text(kTemperature);  // 0.7, not the float's widened 0.699999988079071
  body += '}';
  return body;
}

Result<std::string, AiError> read_chat_response(std::string_view body) {
  auto decoding_failed = [](const std::string& why) {
    return AiError::response_parse("error decoding response body: " + why);
  };
  auto reply = parse_sorted_json(body, {}, DuplicateKeys::Reject);
  if (!reply) return err(decoding_failed(reply.error()));
  auto messages = read_choices(*reply);
  if (!messages) return err(decoding_failed(messages.error()));
  // An empty array passes read_choices, so it has to be caught before front() is called.
  if (messages->empty()) return err(AiError::response_parse("空响应"));
  return std::move(messages->front().content);
}

}  // namespace pelmora::ai
