#pragma once
// BERT's uncased tokenization over a WordPiece vocabulary: the basic tokenizer,
// then greedy longest-match-first pieces, continuations marked "##"; a word
// longer than 100 characters or that no pieces cover is one "[UNK]".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ai/embedding/basic_tokenizer.hpp"
#include "ai/embedding/wordpiece_vocab.hpp"

namespace pelmora::ai {

class WordPieceTokenizer {
 public:
  // Pieces kept of one text: 512 ids with "[CLS]" and "[SEP]".
  static constexpr std::size_t kMaxPieces = 510;

  explicit WordPieceTokenizer(WordPieceVocab vocab) : vocab_(std::move(vocab)) {}

  // The first `limit` pieces of the text; the rest is never looked at.
  std::vector<std::string> pieces(std::string_view text, std::size_t limit = kMaxPieces) const;
  // "[CLS]", the ids of the first kMaxPieces pieces, "[SEP]".
  std::vector<std::int64_t> encode(std::string_view text) const;

 private:
  template <class Take>
  void each_piece(std::string_view text, std::size_t limit, Take take) const;

  WordPieceVocab vocab_;
  BasicTokenizer basic_;
};

}  // namespace pelmora::ai
