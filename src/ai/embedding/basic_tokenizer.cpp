#include "ai/embedding/basic_tokenizer.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "ai/embedding/code_points.hpp"

namespace pelmora::ai {
namespace {

// The CJK Unified Ideographs blocks and their extensions, and the compatibility
// ideographs. Kana and Hangul are not among them: they stay inside words.
bool is_cjk_ideograph(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF) ||
         (c >= 0x2A700 && c <= 0x2B73F) || (c >= 0x2B740 && c <= 0x2B81F) || (c >= 0x2B820 && c <= 0x2CEAF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

// White space of the cleaning step; the line and paragraph separators, which
// survive cleaning, also end a word when the cleaned text is split.
bool is_whitespace(char32_t c) {
  if (c == U' ' || c == U'\t' || c == U'\n' || c == U'\r') return true;
  auto type = u_charType(static_cast<UChar32>(c));
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Every "C" category (Cc, Cf, Cs, Co, Cn) but the three white-space controls.
bool is_control(char32_t c) {
  if (c == U'\t' || c == U'\n' || c == U'\r') return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
      return true;
    default:
      return false;
  }
}

bool is_punctuation(char32_t c) {
  if (is_ascii_punctuation(c)) return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_CONNECTOR_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
      return true;
    default:
      return false;
  }
}

}  // namespace

BasicTokenizer::BasicTokenizer() : root_(icu::Locale::getRoot()) {
  UErrorCode status = U_ZERO_ERROR;
  nfd_ = icu::Normalizer2::getNFDInstance(status);  // ICU's own static data; cannot fail once ICU loads
}

void BasicTokenizer::split(std::string_view text, const std::function<bool(std::u32string_view)>& take) const {
  // Cleaning: drop NUL, U+FFFD and controls; every white space becomes a word break,
  // and so does each side of an ideograph.
  std::u32string word;
  auto flush = [&] {
    if (word.empty()) return true;
    bool more = split_word(word, take);
    word.clear();
    return more;
  };
  bool more = true;
  for_each_code_point(text, [&](char32_t c) {
    if (c == 0 || c == 0xFFFD || is_control(c)) return true;
    if (is_whitespace(c)) return more = flush();
    if (is_cjk_ideograph(c)) {
      if (!(more = flush())) return false;
      word.push_back(c);
      return more = flush();
    }
    word.push_back(c);
    return true;
  });
  if (more) flush();
}

bool BasicTokenizer::split_word(std::u32string_view word, const std::function<bool(std::u32string_view)>& take) const {
  icu::UnicodeString text = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(word.data()),
                                                          static_cast<std::int32_t>(word.size()));
  text.toLower(root_);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString decomposed = nfd_ ? nfd_->normalize(text, status) : text;
  if (U_FAILURE(status)) decomposed = text;

  std::u32string piece;
  for (std::int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
    auto c = static_cast<char32_t>(decomposed.char32At(i));
    if (u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK) continue;
    if (is_punctuation(c)) {
      if (!piece.empty() && !take(piece)) return false;
      piece.clear();
      if (!take(std::u32string_view(&c, 1))) return false;
    } else {
      piece.push_back(c);
    }
  }
  return piece.empty() || take(piece);
}

}  // namespace pelmora::ai
