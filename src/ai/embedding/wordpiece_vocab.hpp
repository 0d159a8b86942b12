#pragma once
// A WordPiece vocabulary as vocab.txt holds it: one token per line, the id of a
// token its zero-based line number. "[UNK]", "[PAD]", "[SEP]", "[CLS]" and
// "[MASK]" must all be there.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "utils/result.hpp"

namespace pelmora::ai {

class WordPieceVocab {
 public:
  // Fails with a description of the fault: unreadable file, a line that is not
  // UTF-8, a missing special token.
  static Result<WordPieceVocab> read(const std::filesystem::path& path);
  // The same from the file's bytes.
  static Result<WordPieceVocab> parse(std::string_view bytes);

  std::optional<std::int64_t> id(const std::string& token) const;
  std::int64_t unk_id() const { return unk_id_; }
  std::int64_t cls_id() const { return cls_id_; }
  std::int64_t sep_id() const { return sep_id_; }

 private:
  std::unordered_map<std::string, std::int64_t> ids_;
  std::int64_t unk_id_ = 0;
  std::int64_t cls_id_ = 0;
  std::int64_t sep_id_ = 0;
};

}  // namespace pelmora::ai
