#include "vault/search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "json/json_writer.h"
#include "json/utf8.h"
#include "shell/task_runtime.h"
#include "vault/json_dir_scan.h"
#include "vault/page_match.h"
#include "vault/page_summary.h"
#include "vault/readable_page_memo.h"
#include "vault/unicode_text.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

// Every page file matched on the scan's threads, where `make` also turns each hit into what the
// caller keeps; the hits in directory order, damaged files logged in that order.
template <class Hit, class MakeHit>
Result<std::vector<Hit>> matched_pages(const fs::path& root, std::string_view query, MakeHit&& make) {
  const std::string needle = unicode_lowercase(trim_unicode_whitespace(query));
  std::vector<Hit> hits;
  if (needle.empty()) return hits;

  struct Matched {
    std::optional<Hit> hit;
    std::string error;
  };
  const PageQuery page_query(needle);
  begin_page_layout_pass();
  Status scanned = scan_json_files_parallel<Matched>(
      pages_dir(root), kPageDirTexts, JsonDirNames::any_json,
      [&](const fs::path&, std::string_view, JsonBytes bytes) {
        PageMatch matched = match_page_file(bytes, page_query);
        Matched out;
        out.error = std::move(matched.error);
        if (matched.hit) out.hit.emplace(make(std::move(*matched.hit)));
        return out;
      },
      [&](const fs::path& path, std::string_view, Matched& matched) -> Status {
        if (!matched.error.empty()) log_invalid_json_skip("page", path, matched.error);
        else if (matched.hit) hits.push_back(std::move(*matched.hit));
        return ok_status();
      });
  if (!scanned) return std::move(scanned).error();
  return hits;
}

// The first bytes of a date, zero-padded, as numbers that order as the bytes do.
struct DatePrefix {
  std::array<std::uint64_t, 3> words{};
  explicit DatePrefix(std::string_view date) {
    std::array<char, sizeof(words)> bytes{};
    std::memcpy(bytes.data(), date.data(), std::min(date.size(), bytes.size()));
    std::memcpy(words.data(), bytes.data(), bytes.size());
    if constexpr (std::endian::native == std::endian::little)
      for (std::uint64_t& word : words) word = __builtin_bswap64(word);
  }
};

// The positions of the hits newest first, ties in directory order. Thousands of dates are
// compared by their first bytes held beside the positions; only dates that share those are
// compared in full, and the positions break ties as a stable sort would.
template <class Hit>
std::vector<std::size_t> newest_first(const std::vector<Hit>& hits) {
  struct Keyed {
    DatePrefix prefix;
    std::size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i) keyed.push_back({DatePrefix(hits[i].updated_at), i});
  std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    if (a.prefix.words != b.prefix.words) return a.prefix.words > b.prefix.words;
    if (const int c = hits[a.index].updated_at.compare(hits[b.index].updated_at)) return c > 0;
    return a.index < b.index;
  });
  std::vector<std::size_t> order;
  order.reserve(keyed.size());
  for (const Keyed& k : keyed) order.push_back(k.index);
  return order;
}

}  // namespace

Result<std::vector<SearchPageResult>> search_pages(const fs::path& root, std::string_view query) {
  auto results = matched_pages<SearchPageResult>(root, query, [](SearchPageResult&& hit) { return std::move(hit); });
  if (!results) return std::move(results).error();
  // The records are large and a frequent word gives one for nearly every page, so their
  // positions are sorted and each record is moved once.
  std::vector<SearchPageResult> sorted;
  sorted.reserve(results->size());
  for (std::size_t i : newest_first(*results)) sorted.push_back(std::move((*results)[i]));
  return sorted;
}

namespace {

// Member by member as search_page_result_to_json lays a record out.
void write_result(JsonWriter& w, const SearchPageResult& r) {
  w.begin_object();
  w.key("id");
  w.string(r.id);
  w.key("title");
  w.string(r.title);
  w.key("folderId");
  if (r.folder_id) w.string(*r.folder_id);
  else w.null();
  w.key("createdAt");
  w.string(r.created_at);
  w.key("updatedAt");
  w.string(r.updated_at);
  w.key("matchCount");
  w.unsigned_integer(r.match_count);
  w.key("snippet");
  w.string(r.snippet);
  w.end_object();
}

// Below this many records one thread writes them all.
constexpr std::size_t kRecordsPerPiece = 512;

}  // namespace

std::string search_results_text(const std::vector<SearchPageResult>& results) {
  // A frequent word gives a record for nearly every page: runs of records are written on the
  // scan's threads and joined in order. The writer refuses what the value tree's writer would;
  // the first refusal in the list is the one thrown.
  const std::size_t pieces = (results.size() + kRecordsPerPiece - 1) / kRecordsPerPiece;
  std::vector<std::string> texts(pieces);
  std::vector<std::exception_ptr> refusals(pieces);
  parallel_for_each_index(pieces, json_scan_threads(pieces * 16), [&](std::size_t p) {
    try {
      // Each run as a list of its own, whose brackets the join leaves out.
      JsonWriter w(false);
      w.begin_array();
      const std::size_t end = std::min(results.size(), (p + 1) * kRecordsPerPiece);
      for (std::size_t i = p * kRecordsPerPiece; i < end; ++i) write_result(w, results[i]);
      w.end_array();
      texts[p] = w.take();
    } catch (...) {
      refusals[p] = std::current_exception();
    }
  });
  for (const std::exception_ptr& refusal : refusals)
    if (refusal) std::rethrow_exception(refusal);
  std::size_t total = 2;
  for (const std::string& t : texts) total += t.size();
  std::string out;
  out.reserve(total + results.size());
  out.push_back('[');
  for (std::size_t p = 0; p < pieces; ++p) {
    if (p > 0) out.push_back(',');
    out.append(texts[p], 1, texts[p].size() - 2);
  }
  out.push_back(']');
  return out;
}

namespace {

// A hit as the answer needs it: its record's text, and the date it is ordered by.
struct WrittenHit {
  std::string updated_at;
  std::string text;
  std::exception_ptr refusal;
};

WrittenHit written_hit(SearchPageResult&& hit) {
  WrittenHit out;
  try {
    JsonWriter w(false);
    // Room for the record's fixed parts and its strings, so that it is written without regrowing.
    w.reserve(128 + hit.id.size() + hit.title.size() + hit.created_at.size() + hit.updated_at.size() +
              hit.snippet.size() + (hit.folder_id ? hit.folder_id->size() : 0));
    write_result(w, hit);
    out.text = w.take();
  } catch (...) {
    out.refusal = std::current_exception();
  }
  out.updated_at = std::move(hit.updated_at);
  return out;
}

}  // namespace

Result<SearchAnswerText> search_pages_text(const fs::path& root, std::string_view query) {
  // A frequent word gives a record for nearly every page: each is written where its page was
  // matched, so the calling thread only orders and joins them.
  auto hits = matched_pages<WrittenHit>(root, query, written_hit);
  if (!hits) return std::move(hits).error();
  const std::vector<std::size_t> order = newest_first(*hits);
  SearchAnswerText out;
  for (std::size_t i : order) {
    if ((*hits)[i].refusal) {
      out.refusal = (*hits)[i].refusal;
      break;
    }
  }
  if (!out.refusal) {
    // Megabytes of texts, copied in runs on the scan's threads, each run to its place.
    std::vector<std::size_t> starts(order.size() + 1);
    starts[0] = 1;
    for (std::size_t k = 0; k < order.size(); ++k) starts[k + 1] = starts[k] + (*hits)[order[k]].text.size() + 1;
    out.text.resize(std::max<std::size_t>(starts.back(), 2));
    out.text.front() = '[';
    out.text.back() = ']';
    constexpr std::size_t kTextsPerRun = 512;
    const std::size_t runs = (order.size() + kTextsPerRun - 1) / kTextsPerRun;
    parallel_for_each_index(runs, json_scan_threads(runs * 16), [&](std::size_t r) {
      const std::size_t end = std::min(order.size(), (r + 1) * kTextsPerRun);
      for (std::size_t k = r * kTextsPerRun; k < end; ++k) {
        const std::string& text = (*hits)[order[k]].text;
        std::memcpy(out.text.data() + starts[k], text.data(), text.size());
        if (k + 1 < order.size()) out.text[starts[k + 1] - 1] = ',';
      }
    });
  }
  // Thousands of texts take a while to free: another pool thread frees them while this one
  // sends the answer.
  if (blocking_pool_runs_here()) run_blocking([written = std::make_shared<std::vector<WrittenHit>>(std::move(*hits))] {});
  return out;
}

OrderedJson search_page_result_to_json(const SearchPageResult& r) {
  return OrderedJson{{"id", r.id},
              {"title", r.title},
              {"folderId", r.folder_id ? OrderedJson(*r.folder_id) : OrderedJson(nullptr)},
              {"createdAt", r.created_at},
              {"updatedAt", r.updated_at},
              {"matchCount", r.match_count},
              {"snippet", r.snippet}};
}

}  // namespace velmor
