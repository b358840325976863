// The memo of page layouts when it is full: a vault larger than its budget keeps the layouts it
// has from one search to the next (they are used every time), and layouts that searches stop
// using (pages changed since) are let go, so the memo does not stay full of them.
#include <gtest/gtest.h>

#include "vault/readable_page_memo.h"

namespace velmor {
namespace {

// Digests of one shard (`high` picks it), distinct by `low`.
PageBytesDigest digest(std::uint64_t n) { return {n, 0, 100}; }

// Fills the shard until it takes no more; answers how many it took.
std::uint64_t fill(std::uint64_t from) {
  std::uint64_t n = from;
  while (known_page(digest(n)).layout_room) remember_page_layout(digest(n++), PageTextLayout{});
  return n - from;
}

std::uint64_t held(std::uint64_t from, std::uint64_t count) {
  std::uint64_t found = 0;
  for (std::uint64_t n = from; n < from + count; ++n) found += known_page(digest(n)).layout != nullptr;
  return found;
}

TEST(PageLayoutMemo, AFullMemoKeepsWhatSearchesUseAndLetsGoOfWhatTheyDoNot) {
  begin_page_layout_pass();
  const std::uint64_t taken = fill(0);
  ASSERT_GT(taken, 100u);
  remember_page_layout(digest(taken), PageTextLayout{});
  EXPECT_EQ(known_page(digest(taken)).layout, nullptr) << "a full shard takes no more";

  // The pass that took them counts them as used, and so does each pass that finds them.
  for (int pass = 0; pass < 3; ++pass) {
    begin_page_layout_pass();
    ASSERT_EQ(held(0, taken), taken) << "pass " << pass;  // looking them up uses them
  }

  // Passes that no longer find most of them (their pages changed): the next pass starts over.
  begin_page_layout_pass();
  EXPECT_EQ(held(0, taken / 4), taken / 4);
  begin_page_layout_pass();
  EXPECT_EQ(held(0, taken), 0u);
  EXPECT_TRUE(known_page(digest(0)).layout_room);
  EXPECT_EQ(fill(taken), taken) << "the shard takes as many again";
}

}  // namespace
}  // namespace velmor
