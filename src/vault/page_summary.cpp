/*
 * Turns page files into the short records a page list needs, for one file's bytes or for a whole
 * directory. The directory pass lists the names, keeps those with the wanted extension, and has
 * several threads read and parse them into one slot per path. A single thread then walks the slots
 * in listing order and decides what is kept, logged or returned as an error. The parser reports
 * bad JSON by throwing, and the pass catches that per file, so a malformed page costs its own
 * entry and not the list.
 */
#include "vault/page_summary.h"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>

#include "json/fast_page_reader.h"
#include "shell/file_system.h"
#include "json/json_reader.h"
#include "shell/fs_util.h"
#include "vault/file_io.h"
#include "vault/json_dir_scan.h"
#include "vault/path_rules.h"

namespace velmor {

namespace {

// Only the five listed keys are built; `content` and the rest are skipped while reading.
const JsonShape kSummaryShape{{"id", "title", "folderId", "createdAt", "updatedAt"}, {}};

}  // namespace

PageSummary read_page_summary(JsonBytes bytes) {
  // An empty answer here does not condemn the file: the strict parse below then runs and either
  // gives the fields or throws.
  if (auto fast = fast_read_page_summary(bytes))
    return PageSummary{std::move(fast->id), std::move(fast->title), std::move(fast->folder_id),
                       std::move(fast->created_at), std::move(fast->updated_at)};
  StrictJson doc = parse_json_strict(bytes.bytes, &kSummaryShape);
  auto marks = doc.records.find("");
  RecordReader r(doc.value, marks == doc.records.end() ? nullptr : &marks->second, "struct PageSummary");
  PageSummary s;
  s.id = r.string("id");
  s.title = r.string("title");
  s.folder_id = r.optional_string("folderId");
  s.created_at = r.string("createdAt");
  s.updated_at = r.string("updatedAt");
  return s;
}

Result<std::vector<PageSummary>> list_page_summaries(const fs::path& dir) {
  DirListing listing = file_system().list_dir(dir);
  if (listing.open_error) return io_error("Failed to read pages directory", errno_code(listing.open_error));
  std::vector<fs::path> paths;
  paths.reserve(listing.names.size());
  for (const std::string& entry_name : listing.names) {
    fs::path path = dir / entry_name;
    auto name = final_name(path.native());
    if (!name) continue;
    auto ext = name_extension(*name);
    if (!ext || *ext != "json") continue;
    paths.push_back(std::move(path));
  }
  // Read and parsed on a few threads; what they found is then taken in directory order, so the
  // answer, the skipped files' lines and the first failure are those of one pass in turn.
  struct Outcome {
    int read_error = 0;
    std::optional<PageSummary> summary;
    std::string parse_error;
  };
  // Sized before the threads start, so each one writes its own element and no lock is needed.
  std::vector<Outcome> outcomes(paths.size());
  parallel_for_each_index(paths.size(), json_scan_threads(paths.size()), [&](std::size_t i) {
    std::string bytes;
    Outcome& outcome = outcomes[i];
    if ((outcome.read_error = read_file_bytes(paths[i], bytes)) != 0) return;
    try {
      outcome.summary = read_page_summary(bytes);
    } catch (const JsonReadError& e) {
      outcome.parse_error = e.what();
    }
  });
  std::vector<PageSummary> out;
  out.reserve(outcomes.size());
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    Outcome& outcome = outcomes[i];
    // The order of these tests matters: a read error fails the whole listing only if neither of
    // the first two has claimed it.
    if (outcome.read_error == ENOENT) continue;  // gone since the listing
    if (skipped_as_damaged(kPageDirTexts, paths[i], outcome.read_error)) continue;
    if (outcome.read_error) return io_error("Failed to read page", errno_code(outcome.read_error));
    if (outcome.summary) out.push_back(std::move(*outcome.summary));
    else log_invalid_json_skip("page", paths[i], outcome.parse_error);
  }
  // Checked after the loop, so a page that could not be read is reported ahead of a directory
  // listing that broke off.
  if (listing.read_error) return io_error("Failed to read page entry", errno_code(listing.read_error));
  // The times are compared as text, which is order in time as long as the stamps share one format
  // and offset.
  std::stable_sort(out.begin(), out.end(),
                   [](const PageSummary& a, const PageSummary& b) { return a.updated_at > b.updated_at; });
  return out;
}

void log_invalid_json_skip(std::string_view kind, const fs::path& path, std::string_view error) {
  log_line(fmt::format("[vault] Skipping invalid {} JSON at {}: {}", kind, lossy_path_text(path), error));
}

OrderedJson page_summary_to_json(const PageSummary& s) {
  return OrderedJson{{"id", s.id},
              {"title", s.title},
              {"folderId", s.folder_id ? OrderedJson(*s.folder_id) : OrderedJson(nullptr)},
              {"createdAt", s.created_at},
              {"updatedAt", s.updated_at}};
}

}  // namespace velmor
