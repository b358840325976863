// search_pages over a vault: which files are read, counts, snippets, case rules and order.
#include <gtest/gtest.h>

#include <algorithm>
#include <fmt/format.h>
#include <functional>
#include <map>

#include "listing/vault_fixture.h"
#include "vault/file_io.h"
#include "vault/search.h"

namespace velmor {
namespace {

using namespace velmor::testing;

// Runs text searches over page files written into a vault and checks the records that come back. A
// test stores pages, or raw bytes where the exact spelling of the JSON matters, then goes through
// search, which expects the command to succeed, or hits, which keeps just the ids in answer order.
// Failures are checked by calling the command directly and reading its error. dated_foxes both
// fills the vault and returns the expected order, so it has to run before the search it is
// compared with. Reports about invalid files go to stderr, which is captured around the calls
// concerned.
class SearchPages : public VaultFixture {
 protected:
  // A gtest ASSERT cannot be used in a function that returns a value, so a rejected call is
  // recorded as a failure and its error value still goes back to the caller.
  Json search(const std::string& query) {
    auto out = h.call("search_pages", Json{{"query", query}});
    EXPECT_TRUE(out.resolved) << query << ": " << out.value.dump();
    return out.value;
  }
  std::vector<std::string> hits(const std::string& query) {
    std::vector<std::string> ids;
    for (const Json& r : search(query)) ids.push_back(r.at("id").get<std::string>());
    return ids;
  }
  // Sixty "fox" pages, enough to be read on several threads, the i-th saved at `time_of(i)`;
  // answers their ids as search must order them: newest first, directory order among equals.
  std::vector<std::string> dated_foxes(const std::function<std::string(int)>& time_of) {
    std::map<std::string, std::string> updated;
    for (int i = 0; i < 60; ++i) {
      // Unsigned multiplication wraps modulo 2^32 and the factor is odd, so the ids are distinct
      // but do not follow i: 0 gives 00000000, 1 gives 9e3779b1, 2 gives 3c6ef362.
      const std::string id = fmt::format("{:08x}-0000-4000-8000-000000000000", i * 2654435761u);
      updated[id] = time_of(i);
      put_page({.id = id, .title = "fox", .updated_at = updated[id]});
    }
    std::vector<std::string> expected;
    // The directory is listed after the last write, because adding files may change the order in
    // which it is iterated.
    for (const auto& entry : fs::directory_iterator(pages())) expected.push_back(entry.path().stem().string());
    // The comparison looks at the date alone; the stable sort is what leaves pages of equal date
    // in directory order.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const std::string& a, const std::string& b) { return updated[a] > updated[b]; });
    return expected;
  }
};

TEST_F(SearchPages, CountsTitleAndBodyMatchesAndPicksTheSnippetSource) {
  put_page({.id = kIdA, .title = "Fox notes", .content = document("Fox notes", {"a fox and a FOX"})});
  put_page({.id = kIdB, .title = "The fox", .content = document("The fox", {"nothing here"})});
  put_page({.id = kIdC, .title = "Other", .content = document("Other", {"no match"})});

  Json results = search("  FOX\t");
  ASSERT_EQ(results.size(), 2u);
  // Both pages have the same default date, so their order depends on the directory. Keying the
  // records by id keeps the checks independent of it.
  std::map<std::string, Json> by_id;
  for (const Json& r : results) by_id[r.at("id")] = r;
  // One match in the title plus two in the body. A body match supplies the snippet; page B matches
  // in its title alone, so there the title does.
  EXPECT_EQ(by_id[kIdA].at("matchCount"), 3);
  EXPECT_EQ(by_id[kIdA].at("snippet"), "a fox and a FOX");
  EXPECT_EQ(by_id[kIdB].at("matchCount"), 1);
  EXPECT_EQ(by_id[kIdB].at("snippet"), "The fox");
  // Comparing the whole object also catches an extra key, and a folderId that is left out instead
  // of null.
  EXPECT_EQ(by_id[kIdB], (Json{{"id", kIdB}, {"title", "The fox"}, {"folderId", nullptr},
                               {"createdAt", "2024-05-01T10:00:00+00:00"}, {"updatedAt", "2024-05-01T10:00:00+00:00"},
                               {"matchCount", 1}, {"snippet", "The fox"}}));
}

TEST_F(SearchPages, FindsWhatTheTextWalkReads) {
  // One word in two text nodes, split by a change of marks. The walk puts a space between nodes,
  // so it reads "Hel lo" and "hello" is not found.
  const Json split_word = Json::parse(R"({"type":"doc","content":[{"type":"title"},{"type":"paragraph","content":[
      {"type":"text","text":"Hel"},{"type":"text","text":"lo","marks":[{"type":"bold"}]}]}]})");
  // The first node is a paragraph, not a title, so its text belongs to the body.
  const Json untitled_first = Json::parse(
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"opening words"}]}]})");
  // The root is not a "doc", so this page has no body text and can be found by its title only.
  const Json not_a_doc = Json::parse(R"({"type":"page","content":[{"type":"text","text":"hidden body"}]})");
  const Json figure = Json::parse(R"({"type":"doc","content":[{"type":"title"},{"type":"figure",
      "attrs":{"alt":"secretalt","href":"https://example.org/secretlink"},"content":[{"type":"text","text":"visible caption"}]}]})");
  // The empty titles leave the body as the only place where these pages can match.
  put_page({.id = kIdA, .title = "", .content = split_word});
  put_page({.id = kIdB, .title = "", .content = untitled_first});
  put_page({.id = kIdC, .title = "page title", .content = not_a_doc});
  put_page({.id = kIdD, .title = "", .content = figure});

  struct Case {
    std::string query;
    std::vector<std::string> ids;
  } cases[] = {
      {"hello", {}},
      {"hel lo", {kIdA}},
      {"hel  lo", {}},  // the texts hold single spaces only
      {"opening", {kIdB}},
      {"hidden", {}},
      {"page title", {kIdC}},
      {"secretalt", {}},
      {"secretlink", {}},
      {"caption", {kIdD}},
  };
  for (const auto& c : cases) EXPECT_EQ(hits(c.query), c.ids) << c.query;
}

TEST_F(SearchPages, LowerCasesWithTheFullUnicodeMapping) {
  put_page({.id = kIdA, .title = "", .content = document("", {"ΟΔΟΣ"})});
  put_page({.id = kIdB, .title = "", .content = document("", {"İstanbul"})});
  put_page({.id = kIdC, .title = "", .content = document("", {"ПРИВЕТ мир"})});
  // The query is lower-cased by the same mapping as the text, so capitals on both sides meet. A
  // query typed with the ordinary small sigma at its end is already lower case and stays different
  // from the final one.
  struct Case {
    std::string query;
    std::vector<std::string> ids;
  } cases[] = {
      {"οδος", {kIdA}},  // the capital sigma ending the word reads as the final sigma
      {"ΟΔΟΣ", {kIdA}},
      {"οδοσ", {}},
      {"i\u0307stanbul", {kIdB}},  // dotted capital I: small i and a combining dot
      {"İSTANBUL", {kIdB}},
      {"привет", {kIdC}},
  };
  for (const auto& c : cases) EXPECT_EQ(hits(c.query), c.ids) << c.query;
}

TEST_F(SearchPages, FindsTextSpelledWithEscapesOrCharactersThatLowerCaseToAscii) {
  // The body goes into the file exactly as given, so the test decides whether a character is
  // stored as an escape or as UTF-8 bytes.
  auto raw_page = [](const std::string& id, const std::string& body_json) {
    return R"({"schemaVersion":1,"id":")" + id + R"(","title":"","createdAt":"a","updatedAt":"b","content":)" +
           R"({"type":"doc","content":[{"type":"title"},{"type":"paragraph","content":[{"type":"text","text":")" +
           body_json + R"("}]}]}})";
  };
  // In a raw string the escape reaches the file as six characters. The bytes "Fox" are not in the
  // file; they exist only once the JSON is decoded.
  put_file(pages() / (std::string(kIdA) + ".json"), raw_page(kIdA, R"(a \u0046ox here)"));
  // U+212A, the Kelvin sign, lower-cases to an ASCII k; it is stored once as an escape and once as
  // bytes. The literal is split because the e of "elp" would otherwise be read as part of the hex
  // escape.
  put_file(pages() / (std::string(kIdB) + ".json"), raw_page(kIdB, "\\u212Aelp and \xE2\x84\xAA" "elp"));
  put_file(pages() / (std::string(kIdC) + ".json"), raw_page(kIdC, "\xC4\xB0nk"));
  struct Case {
    std::string query;
    std::uint64_t count;
    std::string snippet;
  } cases[] = {
      {"fox", 1, "a Fox here"},
      {"kelp", 2, "\u212Aelp and \u212Aelp"},
      {"ink", 0, ""},  // the dotted capital I lower-cases to i and a combining dot
      {"i", 1, "\u0130nk"},
  };
  for (const auto& c : cases) {
    Json results = search(c.query);
    // A page without a match is absent from the answer, not listed with a count of 0.
    ASSERT_EQ(results.size(), c.count ? 1u : 0u) << c.query << ": " << results.dump();
    if (!c.count) continue;
    EXPECT_EQ(results[0].at("matchCount"), c.count) << c.query;
    EXPECT_EQ(results[0].at("snippet"), c.snippet) << c.query;
  }
}

TEST_F(SearchPages, CountsMatchesWithoutOverlap) {
  put_page({.id = kIdA, .title = "aaa", .content = document("", {"aaaa"})});
  // Counting overlaps would give 5: two in "aaa" and three in "aaaa".
  Json results = search("aa");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].at("matchCount"), 3);  // one in "aaa", two in "aaaa"
}

TEST_F(SearchPages, ReadsEveryJsonFileAndOrdersNewestFirst) {
  // The file name differs from the stored id, and the answer must carry the stored one.
  put_page({.id = "stored-in-notes", .title = "fox 1", .updated_at = "2024-01-01T00:00:00+00:00"}, "notes.json");
  put_page({.id = kIdB, .title = "fox 2", .updated_at = "2024-03-01T00:00:00+00:00"});
  put_page({.id = kIdC, .title = "fox 3", .updated_at = "2024-02-01T00:00:00+00:00"});
  // The extension is compared case-sensitively. If this page were read, its default date in May
  // would put it first.
  put_page({.id = kIdD, .title = "fox capitals"}, std::string(kIdD) + ".JSON");
  EXPECT_EQ(hits("fox"), (std::vector<std::string>{kIdB, kIdC, "stored-in-notes"}));
}

TEST_F(SearchPages, KeepsDirectoryOrderAmongPagesSavedAtTheSameTime) {
  // Enough pages to be read on several threads, at three save times.
  const std::string times[] = {"2024-01-01T00:00:00+00:00", "2024-03-01T00:00:00+00:00", "2024-02-01T00:00:00+00:00"};
  // Twenty pages share each time. The expected blocks are those with i % 3 equal to 1, then 2,
  // then 0.
  const auto expected = dated_foxes([&](int i) { return times[i % 3]; });  // writes the pages first
  EXPECT_EQ(hits("fox"), expected);
}

TEST_F(SearchPages, OrdersByTheWholeDate) {
  // Dates that agree for their first 24 bytes or more, one a prefix of another, short ones, and
  // bytes past ASCII, which order after it: the order is that of the whole texts, newest first.
  const std::string times[] = {"2024-01-01T00:00:00.000+00:00", "2024-01-01T00:00:00.000+01:00",
                               "2024-01-01T00:00:00.000+00:00:01", "2024-01-01T00:00:00.000+00:0",
                               "2024-01-01T00:00:00.000", "2024-01-01T00:00:00.00",
                               "2024-01-01T00:00:00.000+00:00\u00e9", "2024-01-01T00:00:00.000\u00e9",
                               "2024-01-01T00:00:00.000~", "2", "", "2024-01-01T00:00:00.001"};
  // 7 and 12, the number of dates, have no common factor, so the steps reach every date, five
  // pages each, in a mixed order: 0, 7, 2, 9, 4 and so on.
  const auto expected = dated_foxes([&](int i) { return times[(i * 7) % std::size(times)]; });
  EXPECT_EQ(hits("fox"), expected);
}

// The answer's records are written where each page is matched; joined in order they are the
// text of the ordered records, with titles and snippets that need escapes or hold multi-byte text.
TEST_F(SearchPages, TheAnswerTextIsTheOrderedRecordsWritten) {
  const std::string times[] = {"2024-01-01T00:00:00+00:00", "2024-03-01T00:00:00+00:00", "2024-02-01T00:00:00+00:00"};
  const std::string titles[] = {"fox \"quoted\" \\ tab\t", "caf\u00e9 fox \u039f\u0394\u039f\u03a3", "", "Fox\nline"};
  // Titles repeat every 4 pages, dates every 3 and folders every 5. Sixty is their least common
  // multiple, so each combination occurs exactly once.
  for (int i = 0; i < 60; ++i) {
    const std::string id = fmt::format("{:08x}-0000-4000-8000-000000000000", i * 2654435761u);
    const std::string& title = titles[i % 4];
    put_page({.id = id,
              .title = title,
              .folder_id = i % 5 == 0 ? std::optional<std::string>(kIdA) : std::nullopt,
              .updated_at = times[i % 3],
              .content = document(title, {"a \"fox\" \u2014 jumps\u00a0over", "\u00fcber fox"})});
  }
  put_file(pages() / "broken.json", "{not json");
  // The third query has a plain space where the body has a no-break space. The last occurs in no
  // page and covers the empty answer.
  for (const char* query : {"fox", "\u00fcber", "jumps over", "nothing"}) {
    ::testing::internal::CaptureStderr();
    auto text = search_pages_text(root, query);
    auto records = search_pages(root, query);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(text && records) << query;
    EXPECT_FALSE(text->refusal) << query;
    EXPECT_EQ(text->text, search_results_text(*records)) << query;
    EXPECT_EQ(Json::parse(text->text), search(query)) << query;
  }
}

TEST_F(SearchPages, SkipsInvalidPagesWithALineAndFailsOnUnreadableOnes) {
  put_page({.id = kIdA, .title = "fox"});
  // This file is not JSON at all, while the next one parses but lacks required fields. Each must
  // be reported and left out without failing the search.
  put_file(pages() / "broken.json", "{not json");
  // A summary would read, but a search needs the whole page file.
  put_file(pages() / (std::string(kIdB) + ".json"), R"({"id":"x","title":"fox","createdAt":"a","updatedAt":"b"})");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(hits("fox"), (std::vector<std::string>{kIdA}));
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[vault] Skipping invalid page JSON at " + (pages() / "broken.json").string() + ": "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("missing field `schemaVersion`"), std::string::npos) << log;

  // A directory named like a page passes the name filter but cannot be read as a file. That fails
  // the whole search, unlike bad contents, which cost only the one page.
  fs::create_directory(pages() / "folder.json");
  auto out = h.call("search_pages", Json{{"query", "fox"}});
  EXPECT_TRUE(out.is_error("IoError")) << out.value.dump();
  EXPECT_TRUE(out.message().starts_with("Failed to read page: ")) << out.message();
}

// A file that cannot match is still checked on every search: one that read before and is
// damaged since is reported, on each search, and is skipped without a word once it reads again.
TEST_F(SearchPages, APageThatCannotMatchIsCheckedAgainOnEverySearch) {
  put_page({.id = kIdA, .title = "fox"});
  put_page({.id = kIdB, .title = "other"});
  const fs::path file_b = pages() / (std::string(kIdB) + ".json");
  std::string good;
  ASSERT_EQ(read_file_bytes(file_b, good), 0);
  const std::string damaged = R"({"id":"x","title":"other","createdAt":"a","updatedAt":"b"})";
  const std::string reported = "[vault] Skipping invalid page JSON at " + file_b.string() + ": ";
  // The steps point at good and damaged, which outlive the loop, so the bytes are not copied.
  struct Step {
    const std::string* bytes;
    bool logged;
  };
  // The second damaged step shows that the report is repeated, and the last good step that an
  // earlier failure is not remembered.
  for (const Step& step : {Step{&good, false}, Step{&good, false}, Step{&damaged, true}, Step{&damaged, true},
                           Step{&good, false}}) {
    put_file(file_b, *step.bytes);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(hits("fox"), (std::vector<std::string>{kIdA}));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find(reported) != std::string::npos, step.logged) << log;
  }
}

TEST_F(SearchPages, BlankQueryReadsNothing) {
  // With the directory gone, an attempt to list it fails, so an empty answer proves that a blank
  // query returns before that. The query "x" below confirms the failure.
  fs::remove_all(pages());
  for (const char* query : {"", "   ", "\t\n\u00a0"}) EXPECT_EQ(search(query), Json::array()) << query;
  auto out = h.call("search_pages", Json{{"query", "x"}});
  EXPECT_TRUE(out.is_error("IoError"));
  EXPECT_TRUE(out.message().starts_with("Failed to read pages directory: ")) << out.message();
}

}  // namespace
}  // namespace velmor
