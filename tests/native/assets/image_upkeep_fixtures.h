#pragma once
// Small vaults for the image upkeep: pages whose documents hold image figures, blobs, previews
// and metadata files, and file times set back.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "assets/asset_meta.h"
#include "assets/image_fixtures.h"
#include "vault/page_file.h"

namespace velmor::testing {

inline std::string asset_id(char digit) { return std::string(64, digit); }

inline Json figure(Json attrs) { return Json{{"type", "imageFigure"}, {"attrs", std::move(attrs)}}; }
inline Json figure(const std::string& id, const std::string& ext) { return figure(Json{{"assetId", id}, {"ext", ext}}); }
inline Json paragraph(const std::string& text) {
  return Json{{"type", "paragraph"}, {"content", Json::array({Json{{"type", "text"}, {"text", text}}})}};
}

// A document with a title line and the given blocks.
inline Json doc_of(Json blocks) {
  Json content = Json::array({Json{{"type", "title"}, {"content", Json::array({Json{{"type", "text"}, {"text", "T"}}})}}});
  for (Json& block : blocks) content.push_back(std::move(block));
  return Json{{"type", "doc"}, {"content", std::move(content)}};
}

inline fs::path write_page_in(const fs::path& dir, const std::string& id, const std::string& title, Json content,
                              const std::string& file_name = "") {
  fs::create_directories(dir);
  fs::path path = dir / (file_name.empty() ? id + ".json" : file_name);
  write_text(path, page_file_pretty_text(sample_page(id, title, std::move(content))));
  return path;
}

// Sets the file's modification time `days` back.
inline void age_file(const fs::path& path, int days) {
  const auto when = std::chrono::system_clock::now() - std::chrono::hours(24 * days);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline std::int64_t mtime_of(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec : -1;
}

// A vault with the asset store, as the command harness sees it.
struct UpkeepHarness : AssetHarness {
  fs::path pages() const { return pages_dir(root); }
  fs::path trash() const { return trash_dir(root); }
  fs::path orphans() const { return root / ".app" / "assets" / "orphans"; }
  // A blob (a small picture that decodes; its name is not its hash) and its metadata file, old
  // enough for the collection.
  fs::path blob(const std::string& id, const std::string& ext, int age_days = 30, bool with_meta = true) {
    fs::create_directories(blobs());
    fs::path path = blobs() / (id + "." + ext);
    write_text(path, small_picture());
    age_file(path, age_days);
    if (with_meta) {
      fs::create_directories(meta());
      write_text(meta() / (id + ".json"), meta_record_text(id, ext));
    }
    return path;
  }
  static const std::string& small_picture() {
    static const std::string bytes = make_png({4, 4});
    return bytes;
  }
  std::string meta_record_text(const std::string& id, const std::string& ext) const {
    const AssetMeta record{id, ext, std::string(mime_for_ext(ext).value_or("image/png")), small_picture().size(), 4u, 4u,
                           "2026-01-01T00:00:00+00:00", std::nullopt, (blobs() / (id + "." + ext)).string()};
    return asset_meta_file_text(record);
  }
  void set_sync(bool enabled, bool fallback = false) {
    auto status = state->icloud_status.lock();
    status->enabled = enabled;
    status->using_local_fallback = fallback;
  }
};

}  // namespace velmor::testing
