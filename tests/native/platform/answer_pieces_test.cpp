// A long answer is handed to the page in pieces: put back together they are the answer byte for
// byte, no piece splits a character (each is made a script string on its own), and an answer is
// forgotten once its last piece was taken or the page reloaded; a page that stops asking holds at
// most a few answers, each for a bounded time, and is told why a dropped one is gone.
#include <gtest/gtest.h>

#include "platform/answer_pieces.h"

namespace velmor::platform {
namespace {

constexpr std::size_t kPiece = AnswerPieces::kPieceBytes;

bool is_whole_utf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

TEST(AnswerPieces, PiecesMakeTheAnswerAndNeverSplitACharacter) {
  struct Case {
    const char* what;
    std::string text;
  };
  // Multi-byte characters placed across each cut, at every offset a cut can fall on.
  std::vector<Case> cases = {
      {"ASCII, one byte over a piece", std::string(kPiece + 1, 'a')},
      {"ASCII, exactly two pieces", std::string(2 * kPiece, 'b')},
  };
  for (const char* character : {"é", "€", "😀"}) {
    const std::size_t width = std::string(character).size();
    for (std::size_t shift = 0; shift < width; ++shift) {
      std::string text(kPiece - shift, 'x');
      text += character;
      text += std::string(kPiece, 'y');
      cases.push_back({character, text});
    }
  }
  std::string mixed;
  while (mixed.size() < 3 * kPiece) mixed += "a page’s words, café, 😀 ";
  cases.push_back({"mixed text over three pieces", mixed});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerPieces pieces;
    ASSERT_TRUE(AnswerPieces::worth_pieces(c.text.size()));
    const std::size_t count = pieces.keep("token", c.text);
    std::string whole;
    for (std::size_t i = 0; i < count; ++i) {
      auto piece = pieces.piece("token", i).text;
      ASSERT_TRUE(piece) << i;
      EXPECT_LE(piece->size(), kPiece);
      EXPECT_TRUE(is_whole_utf8(*piece)) << "piece " << i;
      whole += *piece;
    }
    EXPECT_EQ(whole, c.text);
    EXPECT_EQ(pieces.kept_answers(), 0u) << "kept after its last piece";
  }
}

TEST(AnswerPieces, OnlyKnownTokensAndPiecesAreAnswered) {
  AnswerPieces pieces;
  EXPECT_FALSE(AnswerPieces::worth_pieces(kPiece));
  const std::size_t count = pieces.keep("one", std::string(kPiece + 10, 'a'));
  ASSERT_EQ(count, 2u);
  (void)pieces.keep("two", std::string(kPiece + 10, 'b'));
  EXPECT_EQ(pieces.piece("other", 0).refusal, "no such piece of an answer");
  EXPECT_FALSE(pieces.piece("one", 2).text);
  EXPECT_EQ(pieces.piece("one", 1).text, std::string(10, 'a'));
  EXPECT_FALSE(pieces.piece("one", 0).text) << "forgotten once its last piece was taken";
  EXPECT_EQ(pieces.kept_answers(), 1u);
  const std::uint64_t load = pieces.page_load();
  pieces.clear();
  EXPECT_FALSE(pieces.piece("two", 0).text);
  EXPECT_NE(pieces.page_load(), load) << "answers owed to the earlier load are not kept";
}

// A page that asks for nothing: each answer goes a minute after it was kept or last asked for,
// and a ninth drops the one asked for longest ago; a reload drops the rest.
TEST(AnswerPieces, KeptAnswersAreBoundedInNumberAndAge) {
  using namespace std::chrono_literals;
  AnswerPieces pieces;
  const auto t0 = AnswerPieces::Clock::time_point() + 1000s;
  const std::string text(2 * kPiece + 1, 'a');
  for (std::size_t i = 0; i < AnswerPieces::kMaxKept; ++i) (void)pieces.keep(std::to_string(i), text, t0 + i * 1s);
  EXPECT_EQ(pieces.kept_answers(), AnswerPieces::kMaxKept);
  ASSERT_TRUE(pieces.piece("0", 0, t0 + 10s).text) << "asked for again: now the latest";
  (void)pieces.keep("new", text, t0 + 11s);
  EXPECT_EQ(pieces.kept_answers(), AnswerPieces::kMaxKept);
  EXPECT_EQ(pieces.piece("1", 0, t0 + 11s).refusal, "the answer was dropped: more than 8 long answers were waiting");
  EXPECT_TRUE(pieces.piece("0", 1, t0 + 12s).text);

  // "2" … "7" were last touched at 2 … 7 s, "0" at 12 s and "new" at 11 s.
  auto next = pieces.drop_stale(t0 + 2s + AnswerPieces::kKeptFor);
  EXPECT_EQ(pieces.kept_answers(), AnswerPieces::kMaxKept - 1);
  EXPECT_EQ(next, t0 + 3s + AnswerPieces::kKeptFor) << "the next one due";
  EXPECT_EQ(pieces.piece("2", 0, t0 + 63s).refusal,
            "the answer was dropped: its next piece was not asked for within 60 s");
  EXPECT_TRUE(pieces.piece("0", 2, t0 + 63s).text) << "asked for within the minute, so still there";
  EXPECT_FALSE(pieces.drop_stale(t0 + 200s)) << "nothing left to wait for";
  EXPECT_EQ(pieces.kept_answers(), 0u);

  (void)pieces.keep("a", text, t0 + 300s);
  pieces.clear();
  EXPECT_EQ(pieces.kept_answers(), 0u);
  EXPECT_EQ(pieces.piece("a", 0, t0 + 301s).refusal, "no such piece of an answer");
}

}  // namespace
}  // namespace velmor::platform
