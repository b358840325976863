/*
 * Reads the export requests from JSON and writes single files, Markdown bundles and their images
 * into the user's folder. The bundle and image exports follow the same course: resolve the root,
 * parse the overwrite mode, then handle the entries in request order, applying the mode wherever a
 * file already exists. Content goes through PlacedFile, so a target gets its new bytes when they
 * are complete. An error ends the export at once, without undoing entries already written and
 * without returning counts. The check that the user chose the destination is not made here and has
 * to come first, as the export commands do it.
 */
#include "formats/markdown_export.h"

#include <cerrno>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/export_paths.h"
#include "json/ascii.h"
#include "json/json_reader.h"
#include "json/utf8.h"
#include "shell/fs_util.h"
#include "user_files/user_files.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/placed_file.h"

namespace velmor {

namespace {

// Returns a reference into the record's JSON, so the value the reader was built on must outlive
// its use.
const Json& require_array(const RecordReader& r, std::string_view key) {
  const Json& value = r.require(key);
  if (!value.is_array()) r.fail_type(key, value, "a sequence");
  return value;
}

// The members every bundle request has, read in their wire order around the request's list.
template <typename Request, typename Item, typename ReadItem>
Request read_bundle_request(const RecordReader& r, std::string_view list_key, std::vector<Item> Request::*list,
                            ReadItem read_item) {
  // The order of these reads decides which error is reported: when targetDir and the list are both
  // wrong, the page hears about targetDir. The member pointer lets one function fill either
  // `files` or `assets`.
  Request request;
  request.target_dir = r.string("targetDir");
  request.bundle_dir_name = r.optional_string("bundleDirName");
  for (const Json& item : require_array(r, list_key)) (request.*list).push_back(read_item(item));
  request.overwrite_mode = r.optional_string("overwriteMode");
  return request;
}

// File stands for whatever is not a directory, so a device or a named pipe counts as File too.
enum class Existing { Nothing, Directory, File };

// What is at `path`, links followed; a dangling link counts as nothing.
Existing existing_at(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Existing::Nothing;
  return S_ISDIR(st.st_mode) ? Existing::Directory : Existing::File;
}

// Export files are written without a name and linked into place once whole, so an export
// killed midway leaves nothing in the user's folder; where the folder's file system cannot do
// that, a named temporary is used, and the next export to the folder removes those whose
// writer is gone.
Status write_export_file(const fs::path& dir, const fs::path& target, std::string_view bytes) {
  auto file = PlacedFile::create(dir, target, TempNaming::Export);
  if (!file) return std::move(file).error();
  // Returning before place() leaves the target as it was.
  if (Status written = file->write(bytes); !written) return written;
  return file->place();
}

// The stored image copied in pieces, never held whole. Stored images are regular files written
// by the program: a link or a named pipe planted in the store is refused, never followed or
// waited on.
Status copy_export_file(const fs::path& source, const fs::path& dir, const fs::path& target) {
  UniqueFd in;
  // The source is opened before the destination is created, so a refused image starts no temporary
  // file in the user's folder.
  if (auto error = open_regular_file(source, FinalLink::Refuse, in)) return io_error("Read source asset", error);
  auto file = PlacedFile::create(dir, target, TempNaming::Export);
  if (!file) return std::move(file).error();
  // A piece is 1,048,576 bytes. An image of 2.5 MiB normally takes three reads with data and a
  // fourth that returns 0 to mark the end.
  std::string piece(1u << 20, '\0');
  for (;;) {
    const ssize_t n = ::read(in.get(), piece.data(), piece.size());
    if (n < 0) {
      // A signal interrupted the read before it delivered data, so it is simply repeated.
      if (errno == EINTR) continue;
      return io_error("Read source asset", errno_code(errno));
    }
    if (n == 0) break;
    if (Status written = file->write(std::string_view(piece.data(), static_cast<std::size_t>(n))); !written)
      return written;
  }
  return file->place();
}

// Each folder written into is swept once per export.
class SweptFolders {
 public:
  void sweep(const fs::path& dir) {
    // insert reports true the first time a path is seen, so 500 pages in one folder cause one
    // sweep of it.
    if (done_.insert(dir).second) sweep_dead_export_temps(dir);
  }

 private:
  std::set<fs::path> done_;
};

// Expects lower case. "jpeg" is absent because the caller has already turned it into "jpg".
bool is_export_image_ext(std::string_view ext) { return ext == "png" || ext == "jpg" || ext == "gif" || ext == "webp"; }

}  // namespace

ExportSingleFileRequest export_single_file_request_from_json(const Json& value) {
  RecordReader r(value, nullptr, "struct ExportSingleFileRequest");
  // Braced initialisers are evaluated from left to right, so a bad filePath is reported before a
  // bad content.
  return {r.string("filePath"), r.string("content")};
}

ExportMarkdownBundleRequest export_markdown_bundle_request_from_json(const Json& value) {
  RecordReader r(value, nullptr, "struct ExportMarkdownBundleRequest");
  return read_bundle_request(r, "files", &ExportMarkdownBundleRequest::files, [](const Json& item) {
    RecordReader file(item, nullptr, "struct ExportMarkdownFile");
    return ExportMarkdownFile{file.string("relativePath"), file.string("content")};
  });
}

namespace {

// A string member checked as `RecordReader::string` checks it, then moved out.
std::string take_string(const RecordReader& r, std::string_view key) {
  // The const_cast is valid because both callers hold an rvalue Json, which is not a const object.
  // Using this from an overload that takes const Json& would empty the caller's data. The member
  // is left moved-from, so a key can be taken once.
  const Json& value = r.require(key);
  if (!value.is_string()) r.fail_type(key, value, "a string");
  return std::move(const_cast<Json&>(value).get_ref<std::string&>());
}

}  // namespace

ExportSingleFileRequest export_single_file_request_from_json(Json&& value) {
  RecordReader r(value, nullptr, "struct ExportSingleFileRequest");
  std::string file_path = r.string("filePath");
  // The short path is copied, while the content, which can be many megabytes, is moved out of the
  // JSON.
  return {std::move(file_path), take_string(r, "content")};
}

ExportMarkdownBundleRequest export_markdown_bundle_request_from_json(Json&& value) {
  RecordReader r(value, nullptr, "struct ExportMarkdownBundleRequest");
  return read_bundle_request(r, "files", &ExportMarkdownBundleRequest::files, [](const Json& item) {
    RecordReader file(item, nullptr, "struct ExportMarkdownFile");
    std::string relative_path = file.string("relativePath");
    return ExportMarkdownFile{std::move(relative_path), take_string(file, "content")};
  });
}

// Entries hold an id and an extension, not image bytes, so copying them out of the JSON costs
// little.
ExportMarkdownAssetsRequest export_markdown_assets_request_from_json(const Json& value) {
  RecordReader r(value, nullptr, "struct ExportMarkdownAssetsRequest");
  return read_bundle_request(r, "assets", &ExportMarkdownAssetsRequest::assets, [](const Json& item) {
    RecordReader asset(item, nullptr, "struct ExportAssetRef");
    return ExportAssetRef{asset.string("assetId"), asset.string("ext")};
  });
}

// `written` includes the overwritten files. For three files of which one exists, overwrite mode
// gives written 3, skipped 0, overwritten 1, and skip mode gives written 2, skipped 1, overwritten
// 0.
Json export_bundle_result_to_json(const ExportBundleResult& result) {
  Json out = Json::object();
  out["written"] = result.written;
  out["skipped"] = result.skipped;
  out["overwritten"] = result.overwritten;
  return out;
}

// `copied` includes the overwritten images. Blank ids and repeated names appear in no count, so
// the sum can be lower than the number of entries requested.
Json export_assets_result_to_json(const ExportAssetsResult& result) {
  Json out = Json::object();
  out["copied"] = result.copied;
  out["skipped"] = result.skipped;
  out["overwritten"] = result.overwritten;
  out["missing"] = result.missing;
  return out;
}

// The request has no overwrite mode: an existing file at the path is replaced.
Status export_single_file(const ExportSingleFileRequest& request) {
  const std::string_view trimmed = trim_unicode_whitespace(request.file_path);
  if (trimmed.empty()) return app_error("InvalidPath", "Export file path is empty");
  // The C library would read the path only up to the NUL and write another file.
  if (trimmed.find('\0') != std::string_view::npos) return app_error("InvalidPath", "Export file path contains a NUL byte");
  const fs::path path{std::string(trimmed)};
  if (existing_at(path) == Existing::Directory) return app_error("InvalidPath", "Export file path points to a directory");
  const fs::path parent = path.parent_path();
  // A bare name such as "note.md" is refused here, as it would otherwise land in the process's
  // working directory.
  if (parent.empty()) return app_error("InvalidPath", "Export file path must include a parent directory");
  if (int err = create_dir_all(parent)) return io_error("Create export directory", errno_code(err));
  // Creating the parent can turn the path into a directory. With /x present but not /x/new,
  // "/x/new/.." is not found by the first test, yet once its parent /x/new is made it names /x.
  if (existing_at(path) == Existing::Directory) return app_error("InvalidPath", "Export file path points to a directory");
  sweep_dead_export_temps(parent);
  return write_export_file(parent, path, request.content);
}

Result<ExportBundleResult> export_markdown_bundle(const ExportMarkdownBundleRequest& request) {
  auto root = resolve_export_root(request.target_dir, request.bundle_dir_name);
  if (!root) return std::move(root).error();
  // Read after the root on purpose: a bad mode still leaves the new bundle folder behind.
  auto mode = parse_export_overwrite_mode(request.overwrite_mode);
  if (!mode) return std::move(mode).error();

  ExportBundleResult result;
  SweptFolders swept;
  for (const ExportMarkdownFile& file : request.files) {
    // A path listed twice meets its own first copy: skip mode counts the second entry as skipped,
    // overwrite mode replaces the file with the later content.
    auto destination = safe_join_export_relative(*root, file.relative_path);
    if (!destination) return std::move(destination).error();
    const fs::path parent = destination->parent_path();
    if (int err = create_dir_all(parent)) return io_error("Create export directory", errno_code(err));
    swept.sweep(parent);
    // In this switch `continue` moves on to the next file of the loop, while `break` leaves just
    // the switch and goes on to the write.
    switch (existing_at(*destination)) {
      case Existing::Directory:
        return app_error("InvalidPath", "Export file path points to a directory", Json{{"path", lossy_path_text(*destination)}});
      case Existing::File:
        if (*mode == ExportOverwriteMode::Skip) {
          ++result.skipped;
          continue;
        }
        ++result.overwritten;
        break;
      case Existing::Nothing:
        break;
    }
    if (auto written = write_export_file(parent, *destination, file.content); !written) return std::move(written).error();
    ++result.written;
  }
  return result;
}

// Copies stored images named id.ext from blob_dir into the `assets` folder below the root. An
// image that is not in the store is counted and passed over, whereas an unsupported extension ends
// the export.
Result<ExportAssetsResult> export_markdown_assets(const fs::path& blob_dir, const ExportMarkdownAssetsRequest& request) {
  auto root = resolve_export_root(request.target_dir, request.bundle_dir_name);
  if (!root) return std::move(root).error();
  auto mode = parse_export_overwrite_mode(request.overwrite_mode);
  if (!mode) return std::move(mode).error();
  const fs::path assets_dir = *root / "assets";
  if (int err = create_dir_all(assets_dir)) return io_error("Create export assets directory", errno_code(err));
  sweep_dead_export_temps(assets_dir);

  ExportAssetsResult result;
  std::set<std::string, std::less<>> handled;
  for (const ExportAssetRef& asset : request.assets) {
    const std::string_view id = trim_unicode_whitespace(asset.asset_id);
    if (id.empty()) continue;
    std::string ext = ascii_lower(trim_unicode_whitespace(asset.ext));
    // Normalised before the file name is built, so id "a1" with " JPEG" and with "jpg" both give
    // a1.jpg and are handled as one image.
    if (ext == "jpeg") ext = "jpg";
    if (!is_export_image_ext(ext))
      return app_error("InvalidFormat", "Unsupported image format in export assets request", Json{{"ext", lossy_utf8(ext)}});
    std::string file_name = std::string(id) + "." + ext;
    // Recorded before the tests for missing images, so an absent image named three times adds 1 to
    // `missing`.
    if (!handled.insert(file_name).second) continue;
    // Ids are file names in the store: one with a separator (or a NUL, which would cut the
    // name short) names no stored image.
    if (id.find('/') != std::string_view::npos || id.find('\0') != std::string_view::npos) {
      ++result.missing;
      continue;
    }
    const fs::path source = blob_dir / file_name;
    // Links are followed here, so a dangling one counts as missing. A link to an existing file
    // passes this test and is then refused when copy_export_file opens it, which ends the export.
    if (existing_at(source) == Existing::Nothing) {
      ++result.missing;
      continue;
    }
    const fs::path destination = assets_dir / file_name;
    switch (existing_at(destination)) {
      case Existing::Directory:
        return app_error("InvalidPath", "Export asset path points to a directory", Json{{"path", lossy_path_text(destination)}});
      case Existing::File:
        if (*mode == ExportOverwriteMode::Skip) {
          ++result.skipped;
          continue;
        }
        // Counted ahead of the copy, which is harmless because a failed copy returns an error
        // instead of the counts.
        ++result.overwritten;
        break;
      case Existing::Nothing:
        break;
    }
    if (auto copied = copy_export_file(source, assets_dir, destination); !copied) return std::move(copied).error();
    ++result.copied;
  }
  return result;
}

}  // namespace velmor
