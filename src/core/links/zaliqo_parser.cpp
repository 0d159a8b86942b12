/*
 * Resolves a share link in two stages: it follows the redirects to an address that holds the video
 * id, then asks one source after another for the video's data. Each source has its own fetch
 * method, which sends a request, decodes the reply and returns either a record or an error. The
 * requests are built by one helper, so the redirect limit and the cancel flag are the same for all
 * of them. Progress goes to standard error.
 */
#include "core/links/zaliqo_parser.hpp"

#include <cstdio>

#include "core/links/data_service_settings.hpp"
#include "core/links/meta_tags.hpp"
#include "core/services/own_service.hpp"
#include "utils/json/json_parse.hpp"
#include "utils/system/process_settings.hpp"
#include "utils/text/text.hpp"
#include "utils/text/text_decoding.hpp"

namespace pelmora::core::links {
namespace {

constexpr std::string_view kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36";
constexpr std::string_view kApiUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";
constexpr std::string_view kApiCookie = "ttwid=3%7C8051962473";
constexpr std::size_t kPreviewBytes = 300;

// One diagnostic line on standard error, written whole so parallel resolutions
// interleave by line.
void debug_line(std::string_view text) {
  std::string line = "[DEBUG] " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::string reply_text(const http::Response& reply) {
  return text::body_text(reply.body, reply.header("Content-Type").value_or(""));
}

// Turns a JSON failure into the resolver's Parse kind, so the fetch methods can pass it straight
// up.
Result<SortedJson, ZaliqoParseError> parse_reply_json(const std::string& text) {
  auto parsed = parse_sorted_json(text);
  if (!parsed) return err(ZaliqoParseError::parse("JSON 解析失败: " + parsed.error()));
  return std::move(*parsed);
}

}  // namespace

// The cancel flag is kept as a bare pointer and goes into each request, so it has to outlive the
// parser.
ZaliqoParser::ZaliqoParser(const CancelFlag* cancel)
    : settings_(current_settings<DataServiceSettings>()), cancel_(cancel) {}

http::Request ZaliqoParser::get(std::string url, http::Headers headers) const {
  http::Request request;
  request.url = std::move(url);
  request.timeout = settings_->resolver_timeout;
  request.follow_redirects = true;
  request.max_redirects = 10;
  request.cancel = cancel_;
  bool has_user_agent = false;
  // The name is compared exactly, so a caller with its own value must spell it "User-Agent";
  // otherwise the default is added as a second header. The local service request gives none and
  // gets the browser text.
  for (const auto& [name, value] : headers) has_user_agent = has_user_agent || name == "User-Agent";
  if (!has_user_agent) headers.emplace_back("User-Agent", kBrowserUserAgent);
  request.headers = std::move(headers);
  return request;
}

// The id is joined in without escaping, here and in the next three methods, which relies on
// extract_video_id returning nothing but decimal digits.
std::string ZaliqoParser::canonical_video_url(std::string_view id) const {
  return settings_->platform_web_base + "/video/" + std::string(id);
}

std::string ZaliqoParser::detail_api_url(std::string_view id) const {
  return settings_->platform_web_base + "/quvex/v1/web/quvex/detail/?quvex_id=" + std::string(id) + "&aid=6383";
}

std::string ZaliqoParser::share_page_url(std::string_view id) const {
  return settings_->platform_web_base + "/share/video/" + std::string(id);
}

std::string ZaliqoParser::item_info_url(std::string_view id) const {
  return settings_->platform_ies_base + "/web/api/v2/quvex/iteminfo/?item_ids=" + std::string(id);
}

std::string ZaliqoParser::local_service_url(std::string_view canonical) const {
  // The address is itself a query value here, so it is encoded to keep its own reserved characters
  // from being read as part of this query.
  return settings_->local_service_base + "/parse?link=" + http::url_encode(canonical);
}

// Sends up to five requests in sequence: one for the redirects and one for each source. With the
// default limits of 30 s, 45 s for the local service and 30 s for each of the other three, these
// add up to 165 s.
ParseOutcome ZaliqoParser::parse_share_link(std::string_view raw_link) const {
  const std::string link(trim_unicode(raw_link));
  // Tested before any request, so a text that does not name the platform's domain is never
  // fetched.
  if (!is_valid_zaliqo_link(link)) return err(ZaliqoParseError::invalid_link(link));

  auto request = get(link, {{"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"}});
  request.headers_only = true;  // only where the redirects end matters
  auto reply = http::perform(request);
  if (!reply) {
    // A time-out keeps its own kind only in this first request; the fetch methods report one as a
    // network error.
    if (reply.error().kind == http::ErrorKind::Timeout) return err(ZaliqoParseError::timeout());
    return err(ZaliqoParseError::network(reply.error().message));
  }
  // Falls back to the link itself when the reply names no final address. A final path of
  // "/video/7123" gives the id "7123"; an address without an id ends the resolution here.
  const std::string& final_url = reply->final_url.empty() ? link : reply->final_url;
  PELMORA_TRY(const std::string id, extract_video_id(final_url));

  debug_line("=== 尝试渠道0: Local Sidecar API ===");
  // The order decides the result, because the first record returned ends the search, even if some
  // of its fields hold fallbacks. The error of a source that fails is dropped, and the caller sees
  // only the general text at the end.
  if (auto record = fetch_from_sidecar(canonical_video_url(id))) return record;
  debug_line("=== 尝试渠道1: detail API ===");
  if (auto record = fetch_quvex_json(detail_api_url(id), "quvex_detail", id)) return record;
  debug_line("=== 尝试渠道2: Share 页面 ===");
  if (auto record = fetch_share_page(share_page_url(id), id)) return record;
  debug_line("=== 尝试渠道3: iteminfo API ===");
  if (auto record = fetch_quvex_json(item_info_url(id), "item_list", id)) return record;
  return err(ZaliqoParseError::parse("所有 API 渠道均失败，Zaliqo可能更新了接口。建议使用外部 MCP 服务。"));
}

ParseOutcome ZaliqoParser::fetch_from_sidecar(std::string_view canonical) const {
  const std::string url = local_service_url(canonical);
  debug_line("请求 Sidecar: " + url);
  auto request = get(url);
  // Replaces the resolver's limit that get() has just set.
  request.timeout = settings_->local_parse_timeout;
  services::address_own_service(request);
  auto reply = http::perform(request);
  if (!reply) {
    debug_line("Sidecar 连接失败: " + reply.error().message);
    return err(ZaliqoParseError::network(reply.error().message));
  }
  const std::string body = reply_text(*reply);
  debug_line("Sidecar 响应长度: " + std::to_string(body.size()));
  PELMORA_TRY(const SortedJson answer, parse_reply_json(body));

  const auto status = answer.is_object() ? answer.find("status") : answer.end();
  // Success needs an object whose "status" is exactly the text "success". For
  // {"status":"error","error":"x"} the reason comes from "x"; a reply that is no object, or has no
  // text under "error", gives "未知错误".
  if (status == answer.end() || !status->is_string() || status->get<std::string>() != "success") {
    const auto error = answer.is_object() ? answer.find("error") : answer.end();
    std::string reason =
        error != answer.end() && error->is_string() ? text::preview(error->get<std::string>()) : "未知错误";
    debug_line("Sidecar 返回错误: " + reason);
    return err(ZaliqoParseError::parse(std::move(reason)));
  }
  const auto data = answer.find("data");
  // Without "data" the record is built from an empty value, which leaves its fields at their
  // fallbacks.
  ZaliqoVideoRecord record = record_from_local_service(data == answer.end() ? SortedJson() : *data);
  debug_line("Sidecar 解析成功: " + record.title);
  return record;
}

ParseOutcome ZaliqoParser::fetch_quvex_json(std::string_view url, std::string_view item_key,
                                            std::string_view video_id) const {
  debug_line("请求: " + std::string(url));
  // The User-Agent given here keeps get() from adding the browser one.
  auto reply = http::perform(get(std::string(url), {{"Accept", "application/json"},
                                                    {"User-Agent", std::string(kApiUserAgent)},
                                                    {"Referer", settings_->platform_web_base + "/"},
                                                    {"Cookie", std::string(kApiCookie)}}));
  if (!reply) return err(ZaliqoParseError::network(reply.error().message));
  const std::string body = reply_text(*reply);
  debug_line("响应长度: " + std::to_string(body.size()) + " 字符");
  // Tested apart from the JSON parse so that an empty reply gets its own message.
  if (body.empty()) return err(ZaliqoParseError::parse("响应为空"));
  debug_line("响应预览: " + std::string(text::utf8_prefix(body, kPreviewBytes)));
  PELMORA_TRY(const SortedJson answer, parse_reply_json(body));

  // Points into `answer`, which therefore has to stay alive until the record has been built.
  const SortedJson* item = nullptr;
  if (answer.is_object()) {
    auto found = answer.find(item_key);
    if (found != answer.end()) {
      // The two replies differ in shape: "item_list" is an array whose first element is used,
      // "quvex_detail" is the item itself. An empty array, a null detail or any other key leaves
      // the pointer null and ends in the error below.
      if (item_key == "item_list" && found->is_array() && !found->empty()) item = &(*found)[0];
      if (item_key == "quvex_detail" && !found->is_null()) item = &*found;
    }
  }
  if (!item) return err(ZaliqoParseError::parse("无有效数据"));
  ZaliqoVideoRecord record = parse_quvex_item(*item, video_id);
  debug_line("解析成功: " + record.title + " - " + record.author);
  return record;
}

ParseOutcome ZaliqoParser::fetch_share_page(std::string_view url, std::string_view video_id) const {
  debug_line("请求 Share: " + std::string(url));
  auto reply =
      http::perform(get(std::string(url), {{"User-Agent", "facebookexternalhit/1.1"}, {"Accept", "text/html"}}));
  if (!reply) return err(ZaliqoParseError::network(reply.error().message));
  const std::string page = reply_text(*reply);
  debug_line("Share 响应长度: " + std::to_string(page.size()) + " 字符");

  auto title = extract_meta_content(page, "og:title");
  // The description stands in for a missing title. With neither, the page counts as a failure, so
  // the next source is asked.
  if (!title) title = extract_meta_content(page, "description");
  if (!title) return err(ZaliqoParseError::parse("Share 页面无有效数据"));
  ZaliqoVideoRecord record;
  // The id comes from the caller, not from the page. The play addresses, counts and duration are
  // not set from this source.
  record.video_id = std::string(video_id);
  record.title = *title;
  record.author = "未知";
  // A missing image is no failure; the cover is then empty.
  record.cover = extract_meta_content(page, "og:image").value_or("");
  debug_line("Share 提取成功: " + record.title);
  return record;
}

}  // namespace pelmora::core::links
