#include "ai/chat_client.hpp"

#include "ai/chat_wire.hpp"
#include "ai/lm_studio_check.hpp"
#include "ai/provider_settings.hpp"
#include "utils/net/http_client.hpp"
#include "utils/system/process_settings.hpp"
#include "utils/text/text_decoding.hpp"

namespace pelmora::ai {
namespace {

std::string with_key_hidden(std::string text, const std::string& key) {
  constexpr std::string_view kHidden = "***";
  if (key.empty()) return text;
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + kHidden.size()))
    text.replace(at, key.size(), kHidden);
  return text;
}

// A provider may quote the key back in its error body; it must not reach the
// page or the log from there.
AiError without_key(AiError error, const std::string& key) {
  error.message = with_key_hidden(std::move(error.message), key);
  return error;
}

AiError status_error(long status, const std::string& body, AiProvider provider) {
  bool key_refused = status == 401 && (provider == AiProvider::OpenAi || provider == AiProvider::DeepSeek);
  if (key_refused) return AiError::invalid_api_key();
  return AiError::api_call("状态码: " + http::status_text(status) + ", 响应: " + body);
}

// Sends one chat request and turns what comes back into the reply text. No
// redirect is followed, so the request and its key reach no other host.
Result<std::string, AiError> exchange(http::Request request, AiProvider provider, const std::string& key = {}) {
  long status = 0;
  request.on_reply = [&status](const http::Response& head) { status = head.status; };
  auto response = http::perform(request);
  if (!response) {
    // An outsized reply is refused (when announced, before its headers are shown).
    if (response.error().kind == http::ErrorKind::TooLarge)
      return err(AiError::response_parse(response.error().message));
    if (status == 0) return err(AiError::network(response.error().message));
    // The status came; the body did not come whole.
    if (status >= 200 && status < 300) return err(AiError::response_parse(response.error().message));
    return err(status_error(status, "", provider));
  }
  if (response->success()) return read_chat_response(response->body);
  // The body is quoted as a bounded preview (an error page can be megabytes), with
  // the key hidden first so that the cut never leaves part of it.
  return err(status_error(response->status, text::preview(with_key_hidden(response->body, key)), provider));
}

http::Request chat_post(std::string url, std::string_view model, const std::vector<ChatMessage>& messages,
                        std::chrono::milliseconds timeout) {
  http::Request request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = {{"Content-Type", "application/json"}};
  request.body = chat_request_body(model, messages);
  request.timeout = timeout;
  return request;
}

ChatProvider preset(std::string api_key, std::string model, const std::string& base, std::string_view path,
                    AiProvider provider) {
  return ChatProvider{std::move(api_key), std::move(model), base + std::string(path),
                      current_settings<ProviderSettings>()->completion_timeout, provider};
}

}  // namespace

ChatProvider ChatProvider::kesmia(std::string api_key) {
  return preset(std::move(api_key), "kesmia-seed-1-8-251228", current_settings<ProviderSettings>()->kesmia_base,
                "/api/v3", AiProvider::Kesmia);
}

ChatProvider ChatProvider::openai(std::string api_key) {
  return preset(std::move(api_key), "gpt-4", current_settings<ProviderSettings>()->openai_base, "/v1",
                AiProvider::OpenAi);
}

ChatProvider ChatProvider::deepseek(std::string api_key) {
  return preset(std::move(api_key), "deepseek-chat", current_settings<ProviderSettings>()->deepseek_base, "/v1",
                AiProvider::DeepSeek);
}

Result<std::string, AiError> ChatProvider::complete(const std::vector<ChatMessage>& messages,
                                                    std::optional<std::chrono::milliseconds> request_timeout) const {
  auto request = chat_post(base_url + "/chat/completions", model, messages, request_timeout.value_or(client_timeout));
  request.headers.emplace_back("Authorization", "Bearer " + api_key);
  auto reply = exchange(std::move(request), provider, api_key);
  if (!reply) return err(without_key(std::move(reply).error(), api_key));
  return reply;
}

Result<std::string, AiError> complete_with_lm_studio(const std::string& lm_studio_url,
                                                     const std::vector<ChatMessage>& messages) {
  auto timeout = current_settings<ProviderSettings>()->completion_timeout;
  if (!is_lm_studio_running(lm_studio_url)) return err(AiError::service_unavailable("LM Studio 未运行"));
  // Plain concatenation: an address ending in a slash gives "//v1/...", as configured.
  return exchange(chat_post(lm_studio_url + "/v1/chat/completions", "default", messages, timeout),
                  AiProvider::LmStudio);
}

Result<std::string, AiError> complete_chat(const std::vector<ChatMessage>& messages, ChatPurpose purpose) {
  AiConfig settings = ai_settings_copy();  // taken once: a later change does not affect this call
  auto keyed = [&](const std::optional<std::string>& key, ChatProvider (*make)(std::string),
                   std::optional<std::chrono::milliseconds> request_timeout) -> Result<std::string, AiError> {
    if (!key) return err(AiError::invalid_api_key());
    return make(*key).complete(messages, request_timeout);
  };
  switch (settings.provider) {
    case AiProvider::Kesmia: {
      std::optional<std::chrono::milliseconds> limit;
      if (purpose == ChatPurpose::Chat) limit = current_settings<ProviderSettings>()->kesmia_chat_timeout;
      return keyed(settings.kesmia_api_key, &ChatProvider::kesmia, limit);
    }
    case AiProvider::OpenAi: return keyed(settings.openai_api_key, &ChatProvider::openai, std::nullopt);
    case AiProvider::DeepSeek: return keyed(settings.deepseek_api_key, &ChatProvider::deepseek, std::nullopt);
    case AiProvider::LmStudio: return complete_with_lm_studio(settings.lm_studio_url, messages);
  }
  return err(AiError::invalid_api_key());
}

}  // namespace pelmora::ai
