#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vault/atomic_write.h"
#include "vault/page_tag_memo.h"

namespace velmor {
namespace {

// Texts that a memo keyed by anything less than the whole bytes would confuse: equal sizes
// that differ only at the start, in the middle or at the end, a prefix, and the empty text.
std::vector<std::string> look_alikes() {
  const std::string base(70000, 'a');
  std::string first = base, middle = base, last = base;
  first.front() = 'b';
  middle[base.size() / 2] = 'b';
  last.back() = 'b';
  return {base, first, middle, last, base.substr(0, base.size() - 1), std::string()};
}

TEST(PageTagMemo, AnswersTheTagOfTheBytesGivenWhateverItRemembers) {
  const std::vector<std::string> texts = look_alikes();
  // Twice over, so the second pass answers from what the first one remembered.
  for (int pass = 0; pass < 2; ++pass)
    for (const std::string& text : texts) EXPECT_EQ(page_tag_for_bytes(text), etag_for_bytes(text)) << pass;
  for (const std::string& text : texts) EXPECT_EQ(page_tag_for_bytes(std::string(text)), etag_for_bytes(text));
}

TEST(PageTagMemo, StaysRightPastItsBudget) {
  // More texts than it keeps, and one larger than its whole budget.
  std::vector<std::string> texts;
  for (int i = 0; i < 20; ++i) texts.push_back(std::string(1000, static_cast<char>('a' + i)));
  texts.push_back(std::string(5 << 20, 'z'));
  for (int pass = 0; pass < 2; ++pass)
    for (const std::string& text : texts) ASSERT_EQ(page_tag_for_bytes(text), etag_for_bytes(text)) << text.size();
}

// Whether the pool or the caller ends up hashing (short texts are never handed over), the
// answer is the tag of the bytes, and the bytes may go as soon as the pending tag is gone, also
// when nobody asked for it.
TEST(PendingPageTag, AnswersTheTagWhoeverHashes) {
  for (int i = 0; i < 200; ++i) {
    const std::size_t size = (i % 2 == 0 ? 3000 : 40000) + static_cast<std::size_t>(i);
    auto bytes = std::make_unique<std::string>(std::string(size, 'p') + std::to_string(i));
    const std::string expected = etag_for_bytes(*bytes);
    {
      PendingPageTag pending(*bytes);
      if (i % 3 == 0) continue;  // dropped unasked
      if (i % 3 == 1) std::this_thread::yield();
      EXPECT_EQ(pending.get(), expected) << i;
    }
    bytes.reset();
  }
}

}  // namespace
}  // namespace velmor
