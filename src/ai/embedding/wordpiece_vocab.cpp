/*
 * Builds the token-to-id map from a vocabulary file. read loads the whole file and leaves the rest
 * to parse, which numbers the lines, checks for the special tokens and only then caches the three
 * ids the tokenizer asks for.
 */
#include "ai/embedding/wordpiece_vocab.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "utils/text/utf8.hpp"

namespace pelmora::ai {

Result<WordPieceVocab> WordPieceVocab::read(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return err(path.string() + ": " + std::strerror(errno));
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return err(path.string() + ": " + std::strerror(errno));
  return parse(bytes);
}

Result<WordPieceVocab> WordPieceVocab::parse(std::string_view bytes) {
  WordPieceVocab vocab;
  std::int64_t line_number = 0;
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    // A last line without "\n" is still taken, and a final "\n" adds no empty token after it.
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    // "\n" or "\r\n" ends a line; nothing else is trimmed.
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_valid_utf8(line)) return err("line " + std::to_string(line_number + 1) + " is not valid UTF-8");
    vocab.ids_.insert_or_assign(std::string(line), line_number++);  // a later duplicate wins
  }
  for (const char* special : {"[UNK]", "[PAD]", "[SEP]", "[CLS]", "[MASK]"}) {
    if (!vocab.ids_.contains(special)) return err(std::string("special token ") + special + " is missing");
  }
  // The loop above has found these tokens, so at() cannot throw.
  vocab.unk_id_ = vocab.ids_.at("[UNK]");
  vocab.cls_id_ = vocab.ids_.at("[CLS]");
  vocab.sep_id_ = vocab.ids_.at("[SEP]");
  return vocab;
}

std::optional<std::int64_t> WordPieceVocab::id(const std::string& token) const {
  auto found = ids_.find(token);
  if (found == ids_.end()) return std::nullopt;
  return found->second;
}

}  // namespace pelmora::ai
