/*
 * Checks how text is split into WordPiece pieces and ids, and how the vocabulary behind it is
 * parsed, against expected values written out in full. tokenizer() parses kVocab into a small
 * vocabulary, and the tokenizer tests compare pieces() and encode() against it. An id is the
 * zero-based number of a token's line, so the expected ids depend on the order of that list. The
 * vocabulary test parses texts of its own instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/embedding/wordpiece_tokenizer.hpp"
#include "ai/embedding/wordpiece_vocab.hpp"
#include "support/temp_home.hpp"

namespace pelmora::ai {
namespace {

using Pieces = std::vector<std::string>;

// Ids count from [PAD] = 0, which gives hello 5, ##aff 8, ##able 9, 中 14, ! 16 and the comma 17; a
// line inserted further up shifts the ids expected below. Both resume and résumé are listed, so
// keeping the accents would yield a different piece and not just [UNK].
const char* kVocab =
    "[PAD]\n[UNK]\n[CLS]\n[SEP]\n[MASK]\n"
    "hello\nworld\nun\n##aff\n##able\ncafe\n##s\nresume\nrésumé\n中\n文\n"
    "!\n,\n$\n^\n、\na\n##a\ni\n";

WordPieceTokenizer tokenizer() {
  auto vocab = WordPieceVocab::parse(kVocab);
  // EXPECT_ is used because ASSERT_ returns without a value, which does not compile in a function
  // that returns a tokenizer.
  EXPECT_TRUE(vocab.ok()) << vocab.error();
  return WordPieceTokenizer(std::move(*vocab));
}

struct TokenCase {
  const char* name;
  std::string text;
  Pieces pieces;
};

// Each expectation follows BERT's published uncased algorithm by hand.
TEST(WordPieceTokenizer, PiecesOfTheBasicAndWordPieceSteps) {
  // The case with a NUL passes its length of 10 bytes, since a plain literal would end at the NUL.
  // U+0130 lower-cases to i plus a combining dot, which accent stripping then removes. In hellox
  // the start matches hello, but ##x is not listed, so the whole word becomes [UNK].
  const std::vector<TokenCase> cases = {
      {"empty", "", {}},
      {"white space only", " \t\r\n\u00a0\u3000", {}},
      {"case and ASCII punctuation", "Hello, WORLD!", {"hello", ",", "world", "!"}},
      {"accents are stripped after lower-casing", "RÉSUMÉ Café", {"resume", "cafe"}},
      {"continuation pieces", "unaffable cafés", {"un", "##aff", "##able", "cafe", "##s"}},
      {"each ideograph is a word", "中文a中", {"中", "文", "a", "中"}},
      {"kana stay inside the word", "aカ", {"[UNK]"}},
      {"Hangul stays inside the word", "a한", {"[UNK]"}},
      {"ASCII symbols split like punctuation", "$a^a", {"$", "a", "^", "a"}},
      {"Unicode punctuation splits", "a、a", {"a", "、", "a"}},
      {"a symbol that is not punctuation stays in the word", "a©a", {"[UNK]"}},
      {"format characters vanish", "\ufeffa\u200da", {"a", "##a"}},
      {"controls, NUL and U+FFFD vanish", std::string("hel\x07l\0o\xef\xbf\xbd", 10), {"hello"}},
      {"private use vanishes", "a\ue000a", {"a", "##a"}},
      {"space separators split", "hello\u00a0world\u3000hello\u2002world", {"hello", "world", "hello", "world"}},
      {"tab, CR and LF split", "hello\tworld\r\nhello", {"hello", "world", "hello"}},
      {"line separator splits", "hello\u2028world", {"hello", "world"}},
      {"an uncoverable word is one [UNK]", "hellox xyz hello", {"[UNK]", "[UNK]", "hello"}},
      {"the dotted capital I lower-cases in full", "\u0130", {"i"}},
      {"100 characters are split", std::string(100, 'a'),
       [] {
         Pieces p{"a"};
         p.insert(p.end(), 99, "##a");
         return p;
       }()},
      {"101 characters are one [UNK]", std::string(101, 'a'), {"[UNK]"}},
  };
  WordPieceTokenizer t = tokenizer();
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t.pieces(c.text), c.pieces);
  }
}

TEST(WordPieceTokenizer, IdsAreClsPiecesSepAndLongTextsKeep510Pieces) {
  WordPieceTokenizer t = tokenizer();
  EXPECT_EQ(t.encode(""), (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(t.encode("hello, 中!"), (std::vector<std::int64_t>{2, 5, 17, 14, 16, 3}));

  std::string long_text;
  for (int i = 0; i < 300; ++i) long_text += "unaffable ";  // 900 pieces
  std::vector<std::int64_t> ids = t.encode(long_text);
  // [CLS] and [SEP] take two of the 512 ids, leaving 510 pieces. At three pieces a word that is
  // exactly 170 words, so the cut falls after a ##able.
  ASSERT_EQ(ids.size(), 512u);
  EXPECT_EQ(ids.front(), 2);
  EXPECT_EQ(ids.back(), 3);
  EXPECT_EQ(ids[510], 9) << "the 510th piece, ##able of the 170th word";
  EXPECT_EQ(ids[509], 8);
  // The limit counts pieces, not words: four pieces end inside the second word.
  EXPECT_EQ(t.pieces(long_text, 4), (Pieces{"un", "##aff", "##able", "un"}));
}

TEST(WordPieceVocab, LinesIdsAndRequiredTokens) {
  auto lf = WordPieceVocab::parse("[PAD]\n[UNK]\n[CLS]\n[SEP]\n[MASK]\nx\n y \n\nx\n");
  auto crlf = WordPieceVocab::parse("[PAD]\r\n[UNK]\r\n[CLS]\r\n[SEP]\r\n[MASK]\r\nx\r\n y \r\n\r\nx");
  for (auto* vocab : {&lf, &crlf}) {
    ASSERT_TRUE(vocab->ok()) << vocab->error();
    EXPECT_EQ((*vocab)->unk_id(), 1);
    EXPECT_EQ((*vocab)->cls_id(), 2);
    EXPECT_EQ((*vocab)->sep_id(), 3);
    EXPECT_EQ((*vocab)->id("x"), 8) << "the last line of a duplicate wins";
    EXPECT_EQ((*vocab)->id(" y "), 6) << "nothing but the line end is trimmed";
    EXPECT_EQ((*vocab)->id(""), 7);
    EXPECT_EQ((*vocab)->id("y"), std::nullopt);
  }
  // A lone CR is part of the token.
  auto cr = WordPieceVocab::parse("[PAD]\n[UNK]\n[CLS]\n[SEP]\n[MASK]\nx\r");
  ASSERT_TRUE(cr.ok());
  EXPECT_EQ(cr->id("x\r"), 5);

  const std::vector<std::string> specials = {"[UNK]", "[PAD]", "[SEP]", "[CLS]", "[MASK]"};
  for (const std::string& missing : specials) {
    std::string text;
    for (const std::string& s : specials)
      if (s != missing) text += s + "\n";
    auto vocab = WordPieceVocab::parse(text);
    ASSERT_FALSE(vocab.ok()) << missing;
    EXPECT_EQ(vocab.error(), "special token " + missing + " is missing");
  }
  // All five special tokens are present, so only the stray byte can cause the error. The message
  // counts lines from one, unlike the ids.
  auto bad = WordPieceVocab::parse("[PAD]\n[UNK]\n[CLS]\nbad\xff\n[SEP]\n[MASK]\n");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "line 4 is not valid UTF-8");

  pelmora::testing::TempHome home;
  auto missing = WordPieceVocab::read(home.dir() / "vocab.txt");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), (home.dir() / "vocab.txt").string() + ": No such file or directory");
}

}  // namespace
}  // namespace pelmora::ai
