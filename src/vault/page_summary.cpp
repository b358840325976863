#include "vault/page_summary.h"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>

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
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return io_error("Failed to read pages directory", ec);
  std::vector<PageSummary> out;
  std::string bytes;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return io_error("Failed to read page entry", ec);
    const fs::path& path = it->path();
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
  if (ec) return io_error("Failed to read page entry", ec);
  std::stable_sort(out.begin(), out.end(),
                   [](const PageSummary& a, const PageSummary& b) { return a.updated_at > b.updated_at; });
  return out;
}

void log_invalid_json_skip(std::string_view kind, const fs::path& path, std::string_view error) {
  log_line(fmt::format("[vault] Skipping invalid {} JSON at {}: {}", kind, lossy_path_text(path), error));
}

Json page_summary_to_json(const PageSummary& s) {
  return Json{{"id", s.id},
              {"title", s.title},
              {"folderId", s.folder_id ? Json(*s.folder_id) : Json(nullptr)},
              {"createdAt", s.created_at},
              {"updatedAt", s.updated_at}};
}

}  // namespace velmor
