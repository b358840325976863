#include "assets/image_import.h"

#include "assets/asset_dirs.h"
#include "assets/asset_gc.h"
#include "assets/asset_store_lock.h"
#include "assets/editor_preview.h"
#include "assets/image_check.h"
#include "assets/image_header.h"
#include "shell/fs_util.h"
#include "shell/time_util.h"
#include "vault/atomic_write.h"
#include "vault/file_io.h"
#include "vault/placed_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor {

namespace {

// What an import answers for bytes that are no whole image it can store: random data, nothing at
// all, or a picture cut short would otherwise be kept as a blob that every view then fails to show.
AppError unreadable_image(std::string_view message) { return app_error("InvalidFormat", std::string(message)); }

// The preview's box is taken from the size as stored in the file, before any orientation.
void start_preview(AppHandle& app, const fs::path& root, const fs::path& blob, const AssetMeta& meta,
                   const ImageHeader& header) {
  spawn_preview_generation(PreviewJob{&app, blob, meta.asset_id, header.width, header.height, root});
}

}  // namespace

namespace {

// An image already stored with its metadata: the first record, and its preview started again
// when it never got one, from the size as stored like the first import's (the record holds the
// upright size). The blob's time is refreshed: the page about to name it again is not saved
// yet, and the collection's grace counts from this import. `header` is that of the bytes just
// given (the same content); none when they could not be read back, and then no preview.
Result<AssetMeta> stored_record(AppHandle& app, const fs::path& root, const fs::path& blob_path, const fs::path& meta_path,
                                const std::string& asset_id, const std::optional<ImageHeader>& header) {
  refresh_file_mtime_best_effort(blob_path, "[image_import]");
  std::string text;
  if (int err = read_file_bytes(meta_path, text)) return io_error("Read asset meta", errno_code(err));
  auto stored = parse_asset_meta(text, "Parse asset meta");
  if (!stored) return std::move(stored).error();
  const fs::path previews = assets_derived_editor_dir(root);
  if (header && !stored->preview_ext && needs_editor_preview(*stored) &&
      !path_entry_exists(previews / (asset_id + ".jpg")) && !path_entry_exists(previews / (asset_id + ".png")))
    start_preview(app, root, blob_path, *stored, *header);
  return stored;
}

// The metadata of a blob just written, from its bytes' header.
Result<AssetMeta> record_new_blob(AppHandle& app, const fs::path& root, const fs::path& blob_path, const fs::path& meta_path,
                                  const std::string& asset_id, const std::string& stored_ext, std::string_view mime,
                                  std::uint64_t size, const ImageHeader& header,
                                  const std::optional<std::string>& source_name) {
  AssetMeta meta;
  meta.asset_id = asset_id;
  meta.ext = stored_ext;
  meta.mime = std::string(mime);
  meta.bytes = size;
  // The sizes recorded are the sizes as shown: a photo tagged as turned stands upright.
  const bool swaps = orientation_swaps_axes(header.orientation);
  meta.width = swaps ? header.height : header.width;
  meta.height = swaps ? header.width : header.height;
  meta.created_at = now_rfc3339();
  meta.source_name = source_name;
  meta.path = lossy_path_text(blob_path);

  auto text = serialize_asset_meta(meta, "Serialize asset meta");
  if (!text) return std::move(text).error();
  if (Status written = atomic_write_bytes(assets_meta_dir(root), meta_path, *text); !written) return std::move(written).error();
  if (needs_editor_preview(meta)) start_preview(app, root, blob_path, meta, header);
  return meta;
}

// A read-only view of an open file's bytes, mapped rather than read: the decoder reads it in
// place, and the kernel may drop its pages once read.
class MappedFile {
 public:
  MappedFile(int fd, std::uint64_t size) {
    if (size == 0) return;
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED) return;
    data_ = at;
    size_ = size;
  }
  ~MappedFile() {
    if (data_) ::munmap(data_, size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  std::string_view view() const { return data_ ? std::string_view(static_cast<const char*>(data_), size_) : std::string_view(); }

 private:
  void* data_ = nullptr;
  std::uint64_t size_ = 0;
};

}  // namespace

AppError not_an_image_file(const fs::path& path, const std::optional<std::string>& source_name) {
  return unreadable_image("File is not an image or is damaged: " +
                          (source_name ? *source_name : lossy_path_text(path.filename())));
}

Result<AssetMeta> import_single_image(const fs::path& root, std::string_view bytes, std::string_view ext,
                                      const std::optional<std::string>& source_name, AppHandle& app) {
  const std::string lower = ascii_lower(ext);
  auto mime = mime_for_ext(lower);
  if (!mime) return app_error("InvalidFormat", "Unsupported image format: " + lower);
  const std::string stored_ext = normalize_image_ext(lower);
  const ImageCheck checked = check_whole_image(bytes);
  if (!checked.header) return unreadable_image("Decode image representation failed");
  const std::string asset_id = etag_for_bytes(bytes);

  const fs::path blobs = assets_blobs_dir(root);
  const fs::path meta_dir = assets_meta_dir(root);
  const fs::path blob_path = blobs / (asset_id + "." + stored_ext);
  const fs::path meta_path = meta_dir / (asset_id + ".json");

  std::lock_guard store(asset_store_lock());  // no collection moves the blob after this check
  if (path_entry_exists(blob_path) && path_entry_exists(meta_path))
    return stored_record(app, root, blob_path, meta_path, asset_id, checked.header);

  if (Status written = atomic_write_bytes(blobs, blob_path, bytes); !written) return std::move(written).error();
  return record_new_blob(app, root, blob_path, meta_path, asset_id, stored_ext, *mime, bytes.size(), *checked.header,
                         source_name);
}

Result<AssetMeta> import_image_file(const fs::path& root, const fs::path& path, std::string_view ext,
                                    const std::optional<std::string>& source_name, AppHandle& app) {
  // Opened as `read_regular_file` opens: a pipe or a device is refused, never read.
  if (path.native().find('\0') != std::string::npos) return io_error("Open image file", errno_code(EINVAL));
  UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.valid()) return io_error("Open image file", errno_code(errno));
  struct stat st;
  if (::fstat(in.get(), &st) != 0) return io_error("Read image file", errno_code(errno));
  if (S_ISDIR(st.st_mode)) return io_error("Read image file", errno_code(EISDIR));
  if (!S_ISREG(st.st_mode)) return io_error("Read image file", errno_code(EINVAL));

  const std::string lower = ascii_lower(ext);
  auto mime = mime_for_ext(lower);
  if (!mime) return app_error("InvalidFormat", "Unsupported image format: " + lower);
  const std::string stored_ext = normalize_image_ext(lower);
  const fs::path blobs = assets_blobs_dir(root);

  // One pass: each piece is hashed and written to an unnamed file of the blob folder. A failure
  // to write is kept, not returned, until the hash tells whether the image is stored already
  // (then nothing needed writing).
  static const int sodium_ready = sodium_init();
  (void)sodium_ready;
  crypto_hash_sha256_state hash;
  crypto_hash_sha256_init(&hash);
  std::optional<PlacedFile> copy;
  std::optional<AppError> write_failure;
  if (auto created = PlacedFile::create(blobs, blobs / "import", TempNaming::Vault); created)
    copy.emplace(std::move(created).value());
  else
    write_failure = std::move(created).error();
  std::string piece(1u << 20, '\0');
  std::uint64_t size = 0;
  for (;;) {
    const ssize_t n = ::read(in.get(), piece.data(), piece.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error("Read image file", errno_code(errno));
    }
    if (n == 0) break;
    const std::string_view bytes(piece.data(), static_cast<std::size_t>(n));
    crypto_hash_sha256_update(&hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    size += bytes.size();
    if (copy) {
      if (Status written = copy->write(bytes); !written) {
        write_failure = std::move(written).error();
        copy.reset();
      }
    }
  }
  piece = std::string();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&hash, digest);
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  const std::string asset_id(hex, crypto_hash_sha256_BYTES * 2);

  // The copy is checked, mapped: the same bytes as the blob, decoded whole in strips without a
  // second copy in memory.
  std::optional<ImageHeader> header;
  if (copy) {
    MappedFile mapped(copy->fd(), size);
    header = check_whole_image(mapped.view()).header;
    if (!header) return not_an_image_file(path, source_name);
  }

  const fs::path meta_dir = assets_meta_dir(root);
  const fs::path blob_path = blobs / (asset_id + "." + stored_ext);
  const fs::path meta_path = meta_dir / (asset_id + ".json");
  std::lock_guard store(asset_store_lock());  // no collection moves the blob after this check
  if (path_entry_exists(blob_path) && path_entry_exists(meta_path))
    return stored_record(app, root, blob_path, meta_path, asset_id, header);
  if (write_failure) return std::move(*write_failure);
  copy->set_target(blob_path);
  if (Status placed = copy->place(); !placed) return std::move(placed).error();
  return record_new_blob(app, root, blob_path, meta_path, asset_id, stored_ext, *mime, size, *header, source_name);
}

}  // namespace velmor
