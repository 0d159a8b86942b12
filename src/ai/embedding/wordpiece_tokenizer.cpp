/*
 * Turns text into WordPiece pieces or their ids. Both public methods run through each_piece, which
 * takes words from the basic tokenizer, splits each against the vocabulary and hands the pieces to
 * a callback until the limit is reached.
 */
#include "ai/embedding/wordpiece_tokenizer.hpp"

#include <optional>

#include "ai/embedding/code_points.hpp"

namespace pelmora::ai {
namespace {

constexpr std::size_t kMaxWordCharacters = 100;

struct Piece {
  std::string text;
  std::int64_t id;
};

// The word's pieces, or none when it cannot be covered.
std::optional<std::vector<Piece>> split_word(std::u32string_view word, const WordPieceVocab& vocab) {
  // The word in UTF-8, and where each of its characters starts there.
  std::string utf8;
  // Holds one entry more than the word has characters, so starts[end] is valid when end is
  // word.size().
  std::vector<std::size_t> starts;
  for (char32_t c : word) {
    starts.push_back(utf8.size());
    utf8 += encode_utf8(std::u32string_view(&c, 1));
  }
  starts.push_back(utf8.size());

  std::vector<Piece> pieces;
  std::size_t start = 0;
  while (start < word.size()) {
    std::optional<Piece> found;
    // Tries the longest candidate first. With "ab" and "##c" in the vocabulary but not "abc", the
    // word "abc" gives "ab", then "##c".
    for (std::size_t end = word.size(); end > start; --end) {
      std::string candidate = (start > 0 ? "##" : "") + utf8.substr(starts[start], starts[end] - starts[start]);
      if (auto id = vocab.id(candidate)) {
        found = Piece{std::move(candidate), *id};
        start = end;
        break;
      }
    }
    // One uncovered position rejects the whole word; pieces already found are dropped.
    if (!found) return std::nullopt;
    pieces.push_back(std::move(*found));
  }
  return pieces;
}

}  // namespace

template <class Take>
void WordPieceTokenizer::each_piece(std::string_view text, std::size_t limit, Take take) const {
  std::size_t count = 0;
  // The limit is tested only after a piece is taken, so 0 must leave here.
  if (limit == 0) return;
  basic_.split(text, [&](std::u32string_view word) {
    std::optional<std::vector<Piece>> pieces;
    // Counts code points, not bytes.
    if (word.size() <= kMaxWordCharacters) pieces = split_word(word, vocab_);
    if (!pieces) pieces = std::vector<Piece>{Piece{"[UNK]", vocab_.unk_id()}};
    for (Piece& piece : *pieces) {
      take(std::move(piece));
      if (++count == limit) return false;
    }
    return true;
  });
}

std::vector<std::string> WordPieceTokenizer::pieces(std::string_view text, std::size_t limit) const {
  std::vector<std::string> out;
  each_piece(text, limit, [&](Piece piece) { out.push_back(std::move(piece.text)); });
  return out;
}

std::vector<std::int64_t> WordPieceTokenizer::encode(std::string_view text) const {
  std::vector<std::int64_t> ids{vocab_.cls_id()};
  each_piece(text, kMaxPieces, [&](Piece piece) { ids.push_back(piece.id); });
  ids.push_back(vocab_.sep_id());
  return ids;
}

}  // namespace pelmora::ai
