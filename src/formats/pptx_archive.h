#pragma once
// The ZIP side of the PowerPoint reader, with bounds on what a package may make us read: a
// package is outside input and a small file can inflate to gigabytes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

typedef struct zip zip_t;

namespace velmor {

// A reading failure; what() is the message the import reports.
class PptxFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure of the archive to give an entry's bytes (missing, over a bound, damaged), as
// opposed to a failure to understand them.
class PptxEntryFailure : public PptxFailure {
 public:
  using PptxFailure::PptxFailure;
};

struct PptxLimits {
  std::uint64_t max_entries = 20000;
  std::uint64_t max_entry_bytes = 256ull << 20;   // uncompressed, one entry
  std::uint64_t max_total_bytes = 1024ull << 20;  // uncompressed, all entries read from one package
  std::uint64_t max_ratio = 500;                  // uncompressed : compressed, for entries over 1 MiB
  std::uint32_t max_xml_depth = 256;
  std::size_t max_slides = 10000;
  // Paragraphs and table cells kept from the whole package (a table's cells counted once its
  // rows are made equally wide): what is kept, not what is read, is what takes memory.
  std::uint64_t max_kept_items = 2'000'000;
};

// An open package; every failure throws PptxFailure with its message.
class PptxArchive {
 public:
  // Takes over the descriptor.
  static PptxArchive open_fd(int fd, const PptxLimits& limits);
  // Over bytes the caller keeps alive.
  static PptxArchive open_bytes(std::string_view bytes, const PptxLimits& limits);

  // The entry's whole content, found by its exact stored name.
  std::string read_entry(std::string_view name);
  // The same content handed to `sink` in pieces of at most 64 KiB, in order, so that a large
  // entry is never held whole. The same bounds and failures as `read_entry`; `sink` may throw.
  void stream_entry(std::string_view name, const std::function<void(std::string_view)>& sink);
  // Only the checks `stream_entry` makes before it reads anything (the entry exists and opens,
  // its size is within the bounds, with `already_counted` more bytes taken as read): its
  // recorded size, or none where they fail. Reads and counts nothing.
  std::optional<std::uint64_t> readable_entry_size(std::string_view name, std::uint64_t already_counted = 0);
  // The stored names of the entries that can be opened, in central-directory order.
  std::vector<std::string> openable_entry_names();

 private:
  struct Closer {
    void operator()(zip_t* archive) const;
  };
  PptxArchive(zip_t* archive, const PptxLimits& limits);

  std::unique_ptr<zip_t, Closer> archive_;
  PptxLimits limits_;
  std::uint64_t bytes_read_ = 0;
};

}  // namespace velmor
