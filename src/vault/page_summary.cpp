#include "vault/page_summary.h"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>

#include "json/fast_page_reader.h"
#include "shell/file_system.h"
#include "json/json_reader.h"
#include "shell/fs_util.h"
#include "vault/file_io.h"
#include "vault/path_rules.h"

namespace velmor {

namespace {

// Only the five listed keys are built; `content` and the rest are skipped while reading.
const JsonShape kSummaryShape{{"id", "title", "folderId", "createdAt", "updatedAt"}, {}};

}  // namespace

PageSummary read_page_summary(std::string_view bytes) {
  if (auto fast = fast_read_page_summary(bytes))
    return PageSummary{std::move(fast->id), std::move(fast->title), std::move(fast->folder_id),
                       std::move(fast->created_at), std::move(fast->updated_at)};
  StrictJson doc = parse_json_strict(bytes, &kSummaryShape);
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
  std::vector<PageSummary> out;
  std::string bytes;
  for (const std::string& entry_name : listing.names) {
    const fs::path path = dir / entry_name;
    auto name = final_name(path.native());
    if (!name) continue;
    auto ext = name_extension(*name);
    if (!ext || *ext != "json") continue;
    if (int err = read_file_bytes(path, bytes)) {
      if (err == ENOENT) continue;  // gone since the listing
      return io_error("Failed to read page", errno_code(err));
    }
    try {
      out.push_back(read_page_summary(bytes));
    } catch (const JsonReadError& e) {
      log_invalid_json_skip("page", path, e.what());
    }
  }
  if (listing.read_error) return io_error("Failed to read page entry", errno_code(listing.read_error));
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
