/*
 * Imports a presentation as a new page: checks the destination and the source, parses the slides,
 * writes the page, then puts it in the page order. Each step returns its error at once, so nothing
 * is written until the whole presentation has been read and converted.
 */
#include "formats/pptx_import.h"

#include <sys/stat.h>

#include "formats/pptx_convert.h"
#include "formats/pptx_reader.h"
#include "json/utf8.h"
#include "order/order_edits.h"
#include "order/order_normalize.h"
#include "order/page_lifecycle.h"
#include "order/page_order.h"
#include "shell/time_util.h"
#include "vault/ids.h"
#include "vault/page_store.h"
#include "vault/vault_paths.h"

namespace velmor {

namespace {

// `c_str()` ends at the first NUL for `stat`, so a path with one inside would be tested as a
// different, shorter path.
bool exists_with_metadata(const std::string& path) {
  struct stat st;
  return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// "/a/deck.v2.pptx" gives "deck.v2", and "/a/" gives "Imported". A stem that is not valid UTF-8 is
// replaced too, since the title goes into JSON text.
std::string pptx_page_title(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return "Imported";
  std::string stem = path.stem().string();
  if (stem.empty() || !is_valid_utf8(stem)) return "Imported";
  return stem;
}

Result<ReadPageResponse> import_pptx(AppState& state, const std::filesystem::path& root, const std::string& path,
                                     const std::optional<std::string>& folder_id, const PptxLimits& limits) {
  // Taken before the parse, so the page carries the time the import began.
  const std::string created_at = now_rfc3339();

  if (Status place = check_new_page_place(root, folder_id); !place) return std::move(place).error();

  if (!exists_with_metadata(path)) return app_error("NotFound", "PPTX file not found");

  const std::string title = pptx_page_title(path);
  auto presentation = parse_pptx(path, limits);
  // The string alternative is the reader's failure message.
  if (auto* message = std::get_if<std::string>(&presentation)) return app_error("ImportError", *message);

  PageFile page;
  page.schema_version = 1;
  page.id = new_uuid_v4();
  page.title = title;
  page.folder_id = folder_id;
  page.created_at = created_at;
  page.updated_at = created_at;  // replaced by the write
  page.content = pptx_to_tiptap_doc(title, std::get<PptxContent>(presentation));

  auto written = write_page_to_disk(state, root, page, std::nullopt);
  if (!written) return std::move(written).error();

  // Comes after the write, so a failed write leaves no id in the order, and before `page` is moved
  // into the response, as it still needs the id.
  put_new_page_first(state, root, page.id, folder_id, "[page-order] import_pptx shallow normalize:");
  return ReadPageResponse{std::move(page), std::move(written->etag)};
}

}  // namespace velmor
