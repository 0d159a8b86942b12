/*
 * Turns bytes in a named charset into UTF-8 by way of ICU's UTF-16. The charset name is taken from
 * the header, lower-cased, mapped to a broader charset where one is listed, and then opened as a
 * converter. UTF-8 itself, names ICU cannot open and very large inputs go to utf8_lossy instead.
 * The preview helper does not look at charsets: it decodes the start of a text as UTF-8 and cuts
 * it to size.
 */
#include "utils/text/text_decoding.hpp"

#include <fmt/format.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "utils/text/utf8.hpp"

namespace pelmora::text {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// ICU would substitute U+001A for some single-byte charsets; always use U+FFFD.
void substitute_replacement_character(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                      UConverterCallbackReason reason, UErrorCode* status) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  static const UChar kReplacement = 0xFFFD;
  *status = U_ZERO_ERROR;
  // ICU enters the callback with the error in status. Were it not cleared first, this write would
  // do nothing and the conversion would stop at the malformed sequence.
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

// Labels that servers use for a superset of what they name, read as browsers
// read them: GB2312 pages carry GBK characters, Latin-1 and ASCII pages the
// printable characters of windows-1252.
std::string converter_name(const std::string& label) {
  // The labels are compared exactly, so both tables are in lower case and the caller has to lower
  // the name first.
  static constexpr std::string_view kGbk[] = {
      "gb2312", "gb_2312", "gb_2312-80", "csgb2312", "chinese", "iso-ir-58", "csiso58gb231280", "x-gbk",
  };
  static constexpr std::string_view kWindows1252[] = {
      "iso-8859-1", "iso8859-1",   "iso88591",   "iso_8859-1", "iso_8859-1:1987", "latin1",         "l1",       "cp819",
      "ibm819",     "csisolatin1", "iso-ir-100", "us-ascii",   "ascii",           "ansi_x3.4-1968", "x-cp1252",
  };
  for (auto alias : kGbk)
    if (label == alias) return "GBK";
  for (auto alias : kWindows1252)
    if (label == alias) return "windows-1252";
  // Other labels go to ICU unchanged, which looks them up among its own aliases.
  return label;
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// Returns null when ICU does not know the name or refuses the callback; in the second case the
// unique_ptr closes the converter that was already open.
std::unique_ptr<UConverter, ConverterCloser> open_converter(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  ucnv_setToUCallBack(converter.get(), substitute_replacement_character, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return nullptr;
  return converter;
}

std::string convert(std::string_view bytes, UConverter* converter) {
  UErrorCode status = U_ZERO_ERROR;
  // The first pass has no output buffer and only measures, so a buffer overflow is the expected
  // status here and not a failure.
  int32_t needed = ucnv_toUChars(converter, nullptr, 0, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
  // One unit more than measured leaves room for the terminating NUL.
  std::vector<UChar> units(static_cast<std::size_t>(needed) + 1);
  status = U_ZERO_ERROR;
  // The second pass must start from the same converter state as the first, or the measured length
  // might not fit.
  ucnv_resetToUnicode(converter);
  int32_t length = ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                                 static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return {};
  std::string out;
  // This constructor reads the units in place without copying them, so the vector has to live
  // until the UTF-8 text is written. The false says that the buffer need not end in NUL.
  icu::UnicodeString(false, units.data(), length).toUTF8String(out);
  return out;
}

}  // namespace

std::string charset_of(std::string_view content_type) {
  // Parameters follow the media type, separated by ";".
  std::size_t pos = content_type.find(';');
  while (pos != std::string_view::npos) {
    std::string_view rest = content_type.substr(pos + 1);
    std::size_t next = rest.find(';');
    std::string_view param = trim_spaces(rest.substr(0, next));
    std::size_t eq = param.find('=');
    if (eq != std::string_view::npos) {
      std::string name;
      for (char c : trim_spaces(param.substr(0, eq))) name += ascii_lower(c);
      // The first charset parameter wins, even with an empty value. The name matches in any case,
      // while the value keeps its own: Charset="GBK" gives GBK without the quotes.
      if (name == "charset") {
        std::string_view value = trim_spaces(param.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return std::string(value);
      }
    }
    // next counts from the start of rest, which is pos + 1. In "a;b;c" pos is 1 and next is 1, so
    // the second semicolon is at 3.
    pos = next == std::string_view::npos ? next : pos + 1 + next;
  }
  return {};
}

std::string decode_to_utf8(std::string_view bytes, std::string_view charset) {
  std::string name;
  for (char c : charset) name += ascii_lower(c);
  const bool utf8 = name.empty() || name == "utf-8" || name == "utf8";
  if (utf8) return utf8_lossy(bytes);
  // ICU takes lengths as int32_t, so this check also keeps the casts in convert() in range.
  if (bytes.size() > INT32_MAX / 2) return utf8_lossy(bytes);  // beyond what one conversion handles
  auto converter = open_converter(converter_name(name));
  if (!converter) return utf8_lossy(bytes);  // a charset nobody knows: read as UTF-8
  return convert(bytes, converter.get());
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text is longer than max_bytes here, so text[cut] exists. For 61 C3 A9 and a limit of 2, the
  // byte at 2 is a continuation, so the cut moves back to 1 and the split character is left out.
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

std::string preview(std::string_view text, std::size_t max_bytes, std::size_t total_bytes) {
  const std::size_t total = std::max(total_bytes, text.size());
  // A few bytes past the cut decide the last character; nothing further is decoded.
  std::string decoded = utf8_lossy(text.substr(0, std::min(text.size(), max_bytes + 4)));
  // Both sizes count, because a stray byte grows to the three bytes of U+FFFD: 512 of them decode
  // to 1536 bytes and are cut although the input was within the limit.
  if (total <= max_bytes && decoded.size() <= max_bytes) return decoded;
  return std::string(utf8_prefix(decoded, max_bytes)) + fmt::format("…(共 {} 字节)", total);
}

}  // namespace pelmora::text
