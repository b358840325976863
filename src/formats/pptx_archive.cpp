/*
 * Reads entries out of a PowerPoint package through libzip and throws on whatever goes past the
 * limits or contradicts its own records. A package is opened from a descriptor or from bytes in
 * memory, and its entry count is checked before the object can be used. A read first checks the
 * entry's recorded sizes, then inflates the data piece by piece into the caller's sink. The
 * object's running total of bytes read feeds that check, so the order of reads decides which entry
 * meets the overall bound.
 */
#include "formats/pptx_archive.h"

#include <algorithm>
#include <fmt/format.h>
#include <unistd.h>
#include <zip.h>

namespace velmor {

namespace {

// The message belongs to the error object, so it is copied out before `zip_error_fini` releases
// it.
std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// 256 << 20 gives "256 MiB"; 1500000, not a whole number of MiB, gives "1500000 bytes".
std::string size_text(std::uint64_t bytes) {
  return bytes % (1u << 20) == 0 ? fmt::format("{} MiB", bytes >> 20) : fmt::format("{} bytes", bytes);
}

}  // namespace

void PptxArchive::Closer::operator()(zip_t* archive) const { zip_discard(archive); }

// `archive_` is set before the body runs, so a throw here still discards the archive through its
// deleter.
PptxArchive::PptxArchive(zip_t* archive, const PptxLimits& limits) : archive_(archive), limits_(limits) {
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  if (entries < 0 || static_cast<std::uint64_t>(entries) > limits.max_entries)
    throw PptxFailure(fmt::format("Failed to read PPTX as ZIP: the archive has more than {} entries", limits.max_entries));
}

PptxArchive PptxArchive::open_fd(int fd, const PptxLimits& limits) {
  int code = 0;
  zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &code);
  // libzip takes over the descriptor only on success; after a failure it is still ours to close.
  if (!archive) {
    ::close(fd);
    throw PptxFailure("Failed to read PPTX as ZIP: " + zip_error_text(code));
  }
  return PptxArchive(archive, limits);
}

PptxArchive PptxArchive::open_bytes(std::string_view bytes, const PptxLimits& limits) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer: it reads the caller's bytes in place.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!archive) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    // An opened archive owns its source, so the source is freed here only because the open failed.
    if (source) zip_source_free(source);
    throw PptxFailure("Failed to read PPTX as ZIP: " + text);
  }
  zip_error_fini(&error);
  return PptxArchive(archive, limits);
}

namespace {

// Closes the entry on every way out, also when a size check throws after the open; for this
// `open_checked` fills an object its caller already holds.
struct OpenedEntry {
  zip_file_t* file = nullptr;
  std::uint64_t size = 0;
  ~OpenedEntry() {
    if (file) zip_fclose(file);
  }
};

}  // namespace

// Opens the entry and checks its recorded sizes against the bounds; throws the failure.
static void open_checked(zip_t* archive, const std::string& key, const PptxLimits& limits, std::uint64_t counted,
                         OpenedEntry& opened) {
  const zip_int64_t index = zip_name_locate(archive, key.c_str(), ZIP_FL_ENC_RAW);
  zip_stat_t st;
  if (index >= 0 && zip_stat_index(archive, index, 0, &st) == 0)
    opened.file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
  if (!opened.file) throw PptxEntryFailure(fmt::format("ZIP entry '{}' not found: {}", key, zip_strerror(archive)));
  const auto fail = [&](std::string_view why) {
    return PptxEntryFailure(fmt::format("Failed to read ZIP entry '{}': {}", key, why));
  };
  // An unrecorded size counts as 0 and passes the checks below; `stream_entry` then refuses the
  // entry if it yields even one byte.
  const std::uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  if (size > limits.max_entry_bytes) throw fail("its uncompressed size exceeds " + size_text(limits.max_entry_bytes));
  // Whole-number division: at the default bound, 2 MiB packed into 4190 bytes gives 500 and
  // passes, into 4000 bytes gives 524 and fails. The `max` avoids dividing by a recorded 0.
  if ((st.valid & ZIP_STAT_COMP_SIZE) && size > (1u << 20) && size / std::max<std::uint64_t>(st.comp_size, 1) > limits.max_ratio)
    throw fail(fmt::format("its compression ratio exceeds {}:1", limits.max_ratio));
  if (counted + size > limits.max_total_bytes)
    throw fail("the package's content exceeds " + size_text(limits.max_total_bytes) + " in all");
  opened.size = size;
}

std::optional<std::uint64_t> PptxArchive::readable_entry_size(std::string_view name, std::uint64_t already_counted) {
  OpenedEntry opened;
  try {
    open_checked(archive_.get(), std::string(name), limits_, bytes_read_ + already_counted, opened);
    return opened.size;
  } catch (const PptxFailure&) {
    return std::nullopt;
  }
}

void PptxArchive::stream_entry(std::string_view name, const std::function<void(std::string_view)>& sink) {
  const std::string key(name);
  OpenedEntry opened;
  open_checked(archive_.get(), key, limits_, bytes_read_, opened);
  zip_file_t* file = opened.file;
  const std::uint64_t size = opened.size;
  const auto fail = [&](std::string_view why) {
    return PptxEntryFailure(fmt::format("Failed to read ZIP entry '{}': {}", key, why));
  };
  // The declared size bounds the read: an entry that inflates past it is damaged, and the
  // library reports it as such instead of handing us more bytes.
  constexpr std::uint64_t kPiece = 64u << 10;
  std::string piece(static_cast<std::size_t>(std::min(size, kPiece)), '\0');
  std::uint64_t filled = 0;
  // An entry of 150000 bytes arrives as 65536, 65536 and 18928 when each read is filled; a shorter
  // read only makes more pieces.
  while (filled < size) {
    const std::uint64_t want = std::min(size - filled, kPiece);
    const zip_int64_t n = zip_fread(file, piece.data(), want);
    if (n < 0) throw fail(zip_file_strerror(file));
    if (n == 0) break;
    filled += static_cast<std::uint64_t>(n);
    sink(std::string_view(piece.data(), static_cast<std::size_t>(n)));
  }
  // Asking for one byte past the recorded size shows surplus data and brings libzip to the end of
  // the entry, where it verifies the checksum. The sink has had all its pieces by then, so a
  // caller must drop them if this throws.
  char extra;
  const zip_int64_t more = zip_fread(file, &extra, 1);
  if (more < 0) throw fail(zip_file_strerror(file));
  if (more > 0 || filled != size) throw fail("its data does not match its recorded size");
  // Counted only after a complete read; reading the same entry twice counts it twice.
  bytes_read_ += size;
}

std::string PptxArchive::read_entry(std::string_view name) {
  std::string bytes;
  stream_entry(name, [&](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

std::vector<std::string> PptxArchive::openable_entry_names() {
  std::vector<std::string> names;
  zip_t* archive = archive_.get();
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!name) continue;
    // Opened only to see that it can be; the size bounds are not applied, so a listed name can
    // still fail in `stream_entry`.
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (!file) continue;
    zip_fclose(file);
    names.emplace_back(name);
  }
  return names;
}

}  // namespace velmor
