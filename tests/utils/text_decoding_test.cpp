/*
 * Checks the way from a Content-Type header to UTF-8 text: finding the charset, decoding by it,
 * and cutting the result without splitting a character.
 */
#include "utils/text/text_decoding.hpp"

#include <gtest/gtest.h>

namespace pelmora::text {
namespace {

TEST(TextDecoding, CharsetFromContentType) {
  EXPECT_EQ(charset_of("text/html; charset=GBK"), "GBK");
  // The parameter name matches in any case and quotes are dropped, but the value keeps its own
  // spelling.
  EXPECT_EQ(charset_of("text/html;Charset=\"utf-8\";q=1"), "utf-8");
  EXPECT_EQ(charset_of("text/html; boundary=x; charset = big5 "), "big5");
  EXPECT_EQ(charset_of("application/json"), "");
  EXPECT_EQ(charset_of(""), "");
}

TEST(TextDecoding, DecodesByCharsetAndReplacesBadBytes) {
  struct Case {
    std::string bytes;
    const char* charset;
    std::string text;
  };
  // Bytes that do not decode become U+FFFD and the rest is kept. Some literals are split because a
  // hex escape would otherwise take the following b as another digit.
  const Case cases[] = {
      {"\xD6\xD0\xCE\xC4", "gbk", "中文"},
      {"\xD6\xD0\xCE\xC4", "GB2312", "中文"},
      {"\xE9\x46", "gb2312", "镕"},                  // a GBK character on a page that names GB2312
      {"\x93q\x94", "ISO-8859-1", "\u201Cq\u201D"},  // read as windows-1252, as browsers do
      {"caf\xE9", "iso-8859-1", "café"},
      {"\xA4\xA4\xA4\xE5", "big5", "中文"},
      {"ok \xE4\xB8\xAD", "", "ok 中"},
      {"a\xFF"
       "b",
       "utf-8",
       "a\uFFFD"
       "b"},
      {"a\xE4\xB8"
       "b",
       "",
       "a\uFFFD"
       "b"},  // a cut-off character
      {"a\xFF"
       "b",
       "no-such-charset",
       "a\uFFFD"
       "b"},                                // unknown: read as UTF-8
      {"\xD6\xD0\xD6", "gbk", "中\uFFFD"},  // a cut-off two-byte character
  };
  for (const auto& c : cases) EXPECT_EQ(decode_to_utf8(c.bytes, c.charset), c.text) << c.charset;
}

TEST(TextDecoding, PrefixEndsOnACharacterBoundary) {
  const std::string text = "ab中文";  // 2 + 3 + 3 bytes
  EXPECT_EQ(utf8_prefix(text, 100), text);
  EXPECT_EQ(utf8_prefix(text, 5), "ab中");
  // The first Chinese character fills bytes 3 to 5, so a limit of 4 falls inside it and the cut
  // moves back to 2.
  EXPECT_EQ(utf8_prefix(text, 4), "ab");
  EXPECT_EQ(utf8_prefix(text, 3), "ab");
  EXPECT_EQ(utf8_prefix(text, 0), "");
}

}  // namespace
}  // namespace pelmora::text
