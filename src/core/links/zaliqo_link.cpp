#include "core/links/zaliqo_link.hpp"

#include <re2/re2.h>

#include "utils/text/text.hpp"
#include "utils/zaliqo_hosts.hpp"

namespace pelmora::core::links {

std::string ZaliqoParseError::text() const {
  switch (kind) {
    case Kind::Network: return "网络请求失败: " + message;
    case Kind::Parse: return "解析失败: " + message;
    case Kind::InvalidLink: return "无效的Zaliqo链接: " + message;
    case Kind::Timeout: return "请求超时";
  }
  return message;
}

bool is_valid_zaliqo_link(std::string_view link) {
  const std::string lowered = unicode_lower(trim_unicode(link));
  // The other two names contain the domain name, so testing for it alone would do;
  // all three are tested so the rule still holds if one of them changes.
  for (std::string_view name : {zaliqo_hosts::kDomain, zaliqo_hosts::kShortLinkHost, zaliqo_hosts::kIesDomain})
    if (lowered.find(name) != std::string::npos) return true;
  return false;
}

Result<std::string, ZaliqoParseError> extract_video_id(std::string_view url) {
  const RE2 path_id(R"(/(?:video|note)/(\p{Nd}+))");
  std::string id;
  if (RE2::PartialMatch(url, path_id, &id)) return id;

  constexpr std::string_view kModalId = "modal_id=";
  if (auto at = url.find(kModalId); at != std::string_view::npos) {
    std::string_view candidate = url.substr(at + kModalId.size());
    candidate = candidate.substr(0, candidate.find('&'));
    bool digits = !candidate.empty();
    for (char c : candidate) digits = digits && c >= '0' && c <= '9';
    if (digits) return std::string(candidate);
  }
  return err(ZaliqoParseError::parse("无法从 URL 中提取视频 ID: " + std::string(url)));
}

}  // namespace pelmora::core::links
