#pragma once
// The first half of BERT's uncased tokenization: cleans the text, splits it on
// white space and punctuation, makes every CJK ideograph a word of its own,
// lower-cases and strips accents. Built on ICU; its ICU objects are made once.
#include <functional>
#include <string>
#include <string_view>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>

namespace pelmora::ai {

class BasicTokenizer {
 public:
  BasicTokenizer();

  // Hands each word to `take` in text order until `take` returns false.
  void split(std::string_view text, const std::function<bool(std::u32string_view)>& take) const;

 private:
  // Lower-cased, decomposed, without non-spacing marks, cut at punctuation.
  bool split_word(std::u32string_view word, const std::function<bool(std::u32string_view)>& take) const;

  icu::Locale root_;
  const icu::Normalizer2* nfd_;
};

}  // namespace pelmora::ai
