/*
 * Recognises share links by the host names in them and pulls the numeric video id out of a URL.
 * The functions share no state: trimming serves the link test, while extract_video_id searches the
 * URL as given. Failures travel as a ZaliqoParseError, which text() turns into the user's message.
 */
#include "core/zaliqo_link.hpp"

#include <re2/re2.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "core/zaliqo_hosts.hpp"

namespace pelmora::core {

std::string ZaliqoParseError::text() const {
  switch (kind) {
    case Kind::Network:
      return "网络请求失败: " + message;
    case Kind::Parse:
      return "解析失败: " + message;
    case Kind::InvalidLink:
      return "无效的Zaliqo链接: " + message;
    case Kind::Timeout:
      // The one kind whose carried message is left out.
      return "请求超时";
  }
  return message;
}

std::string trim_unicode_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    // A negative c marks ill-formed UTF-8; trimming stops there and keeps the bytes.
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    // Steps back by whole characters, bounded by begin, so a multi-byte space is removed
    // completely or not at all.
    U8_PREV(bytes, begin, previous, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    end = previous;
  }
  return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

bool is_valid_zaliqo_link(std::string_view link) {
  std::string lowered;
  // The root locale keeps the lowering independent of the user's language; Turkish rules, for one,
  // lower "I" differently.
  icu::UnicodeString::fromUTF8(trim_unicode_space(link)).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  // The other two names contain the domain name, so testing for it alone would do;
  // all three are tested so the rule still holds if one of them changes.
  for (std::string_view name : {zaliqo_hosts::kDomain, zaliqo_hosts::kShortLinkHost, zaliqo_hosts::kIesDomain})
    if (lowered.find(name) != std::string::npos) return true;
  return false;
}

Result<std::string, ZaliqoParseError> extract_video_id(std::string_view url) {
  const RE2 path_id(R"(/(?:video|note)/(\p{Nd}+))");
  std::string id;
  // The path form wins over modal_id: "/video/7123?modal_id=42" gives "7123".
  if (RE2::PartialMatch(url, path_id, &id)) return id;

  constexpr std::string_view kModalId = "modal_id=";
  if (auto at = url.find(kModalId); at != std::string_view::npos) {
    std::string_view candidate = url.substr(at + kModalId.size());
    // Without "&" the rest of the URL is the candidate: "modal_id=42&a=1" gives "42", while
    // "modal_id=42#a" fails the digit test.
    candidate = candidate.substr(0, candidate.find('&'));
    bool digits = !candidate.empty();
    for (char c : candidate) digits = digits && c >= '0' && c <= '9';
    if (digits) return std::string(candidate);
  }
  return err(ZaliqoParseError::parse("无法从 URL 中提取视频 ID: " + std::string(url)));
}

}  // namespace pelmora::core
