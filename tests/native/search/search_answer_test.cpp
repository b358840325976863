// The search answer's text, written record by record, is the text of the records' values.
#include <gtest/gtest.h>

#include <limits>

#include "json/json_writer.h"
#include "vault/search.h"

namespace velmor {
namespace {

TEST(SearchAnswer, WritesTheTextOfTheRecordValues) {
  // The largest 64-bit count has to come out digit for digit, which a detour through a double
  // would spoil.
  const std::vector<SearchPageResult> results = {
      {"id-1", "A \"quoted\" title\\", "folder-1", "2024-01-01", "2024-01-02", 3, "…a snippet…"},
      {"id-2", "", std::nullopt, "", "", 0, ""},
      {"id-3", "tab\tnew line\n\x01 caf\u00e9 \u039f\u0394\u039f\u03a3", std::nullopt, "c", "u",
       std::numeric_limits<std::uint64_t>::max(), "/ \u2028 \x7f"},
  };
  // Each prefix is written, from no records to all three, so the empty list and the separators
  // between records are compared too.
  for (std::size_t count = 0; count <= results.size(); ++count) {
    const std::vector<SearchPageResult> some(results.begin(), results.begin() + static_cast<std::ptrdiff_t>(count));
    OrderedJson values = OrderedJson::array();
    for (const SearchPageResult& r : some) values.push_back(search_page_result_to_json(r));
    EXPECT_EQ(search_results_text(some), compact_json_text(values)) << count;
  }
}

TEST(SearchAnswer, RefusesTextThatIsNotUtf8AsTheValueWriterDoes) {
  // The byte C3 opens a two-byte character, and the title ends before its second byte.
  const std::vector<SearchPageResult> results = {{"id", "bad \xC3", std::nullopt, "c", "u", 1, "s"}};
  // Making the value must succeed; the refusal is expected only when it is written.
  OrderedJson values = OrderedJson::array({search_page_result_to_json(results[0])});
  EXPECT_THROW(compact_json_text(values), JsonWriteError);
  EXPECT_THROW(search_results_text(results), JsonWriteError);
}

}  // namespace
}  // namespace velmor
