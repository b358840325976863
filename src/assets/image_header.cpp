/*
 * Recognises an image by its leading bytes and reads its pixel size, and for PNG, JPEG and WebP
 * its EXIF orientation, without decoding pixels. The sniffed format picks one parser, which walks
 * that format's chunks, segments or boxes through a shared bounds-checked view. Offsets and
 * lengths come from the data itself, so the walks stop when a read falls outside it. Missing or
 * bad orientation data leaves the value 1, while a missing or zero size means no header at all.
 */
#include "assets/image_header.h"

#include <algorithm>
#include <cstring>

namespace velmor {

namespace {

// A bounds-checked view: every read past the end answers none.
class Bytes {
 public:
  explicit Bytes(std::string_view data) : d_(data) {}
  std::size_t size() const { return d_.size(); }
  // Subtracts rather than adding the two arguments, so a huge length cannot wrap round and pass.
  // An offset equal to the size is valid for a length of zero.
  bool has(std::size_t at, std::size_t n) const { return at <= d_.size() && n <= d_.size() - at; }
  std::optional<std::uint8_t> u8(std::size_t at) const {
    if (!has(at, 1)) return std::nullopt;
    return static_cast<std::uint8_t>(d_[at]);
  }
  // At most 4 bytes fit the result; with more, the first ones would be shifted out.
  std::optional<std::uint32_t> be(std::size_t at, std::size_t n) const {
    if (!has(at, n)) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<std::uint8_t>(d_[at + i]);
    return v;
  }
  std::optional<std::uint32_t> le(std::size_t at, std::size_t n) const {
    if (!has(at, n)) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = n; i-- > 0;) v = (v << 8) | static_cast<std::uint8_t>(d_[at + i]);
    return v;
  }
  bool equals(std::size_t at, std::string_view text) const { return has(at, text.size()) && d_.substr(at, text.size()) == text; }
  // Out of range gives an empty view, the same as a slice of length zero, so callers treat both as
  // nothing there.
  std::string_view slice(std::size_t at, std::size_t n) const { return has(at, n) ? d_.substr(at, n) : std::string_view{}; }

 private:
  std::string_view d_;
};

// The orientation tag of a TIFF-structured EXIF block (IFD0, tag 0x0112); 1 when absent or bad.
std::uint8_t exif_orientation(std::string_view tiff) {
  Bytes b(tiff);
  bool little;
  // The explicit length keeps the NUL, which would otherwise end the literal after three
  // characters.
  if (b.equals(0, std::string_view("II*\0", 4))) little = true;
  else if (b.equals(0, std::string_view("MM\0*", 4))) little = false;
  else return 1;
  // Offsets in the block count from the byte-order mark, which is why any "Exif" marker has to be
  // removed first.
  auto read = [&](std::size_t at, std::size_t n) { return little ? b.le(at, n) : b.be(at, n); };
  auto ifd = read(4, 4);
  if (!ifd) return 1;
  auto count = read(*ifd, 2);
  if (!count) return 1;
  for (std::uint32_t i = 0; i < *count; ++i) {
    // Entries of 12 bytes follow the 2-byte count: with the directory at 8, entry 0 is at 10 and
    // entry 1 at 22.
    std::size_t entry = static_cast<std::size_t>(*ifd) + 2 + 12 * static_cast<std::size_t>(i);
    auto tag = read(entry, 2);
    if (!tag) return 1;
    if (*tag != 0x0112) continue;
    auto type = read(entry + 2, 2);
    auto value = read(entry + 8, 2);  // a SHORT sits in the first two bytes of the value field
    // Type 3 is SHORT; only orientations 1 to 8 are defined.
    if (!type || *type != 3 || !value || *value < 1 || *value > 8) return 1;
    return static_cast<std::uint8_t>(*value);
  }
  return 1;
}

// An EXIF block that may begin with the "Exif\0\0" marker.
std::uint8_t exif_block_orientation(std::string_view block) {
  if (block.size() >= 6 && block.substr(0, 6) == std::string_view("Exif\0\0", 6)) block.remove_prefix(6);
  return exif_orientation(block);
}

std::optional<ImageHeader> png_header(const Bytes& b) {
  // An absent length also differs from 13, so a file cut short is refused here.
  if (!b.equals(12, "IHDR") || b.be(8, 4) != 13u) return std::nullopt;
  auto w = b.be(16, 4), h = b.be(20, 4);
  if (!w || !h) return std::nullopt;
  ImageHeader header{ImageFormat::Png, *w, *h, 1};
  // An eXIf chunk, when present, comes before the image data.
  std::size_t at = 8;
  while (auto length = b.be(at, 4)) {
    std::string_view type = b.slice(at + 4, 4);
    if (type.empty() || type == "IDAT" || type == "IEND") break;
    if (type == "eXIf") {
      header.orientation = exif_block_orientation(b.slice(at + 8, *length));
      break;
    }
    // Length, type and checksum add 12 bytes to the data: the 13-byte IHDR at 8 puts the next
    // chunk at 33.
    std::size_t next = at + 12 + static_cast<std::size_t>(*length);
    // The first test catches a wrapped offset, which would loop for ever. A chunk ending exactly
    // at the end of the data passes, and the next length read then ends the loop.
    if (next <= at || !b.has(next, 0)) break;
    at = next;
  }
  return header;
}

bool is_jpeg_frame_marker(std::uint8_t m) {
  // C4, C8 and CC lie in the frame range but mark Huffman tables, a reserved code and arithmetic
  // coding conditions, so their bodies hold no picture size.
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Walks the segments after the two-byte start marker up to the first frame header, which holds the
// size. The orientation has to be picked up on the way, since an EXIF segment after the frame is
// not reached.
std::optional<ImageHeader> jpeg_header(const Bytes& b) {
  std::uint8_t orientation = 1;
  bool seen_exif = false;
  std::size_t at = 2;
  for (;;) {
    auto ff = b.u8(at);
    if (!ff || *ff != 0xFF) return std::nullopt;
    // Fill bytes: any number of 0xFF before a marker.
    std::size_t m_at = at + 1;
    while (b.u8(m_at) == std::optional<std::uint8_t>(0xFF)) ++m_at;
    auto marker = b.u8(m_at);
    if (!marker) return std::nullopt;
    at = m_at + 1;
    if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD7)) continue;  // no length field
    if (*marker == 0xD9 || *marker == 0xDA) return std::nullopt;             // image data before any frame
    // The length counts its own two bytes: the payload starts at offset 2, and a value under 2
    // could not be valid.
    auto length = b.be(at, 2);
    if (!length || *length < 2 || !b.has(at, *length)) return std::nullopt;
    // Other metadata, such as XMP, shares this marker, so the "Exif" text decides; the first such
    // segment wins.
    if (*marker == 0xE1 && !seen_exif && b.equals(at + 2, std::string_view("Exif\0\0", 6))) {
      seen_exif = true;
      orientation = exif_block_orientation(b.slice(at + 2, *length - 2));
    }
    if (is_jpeg_frame_marker(*marker)) {
      // Two length bytes and one precision byte come first, then the height before the width.
      auto h = b.be(at + 3, 2), w = b.be(at + 5, 2);
      if (!w || !h) return std::nullopt;
      return ImageHeader{ImageFormat::Jpeg, *w, *h, orientation};
    }
    at += *length;
  }
}

std::optional<ImageHeader> gif_header(const Bytes& b) {
  // The size is that of the logical screen, not of a single frame, and is stored little-endian.
  auto w = b.le(6, 2), h = b.le(8, 2);
  if (!w || !h) return std::nullopt;
  return ImageHeader{ImageFormat::Gif, *w, *h, 1};
}

std::optional<ImageHeader> webp_header(const Bytes& b) {
  std::optional<ImageHeader> header;
  std::size_t at = 12;
  // The RIFF size is not trusted; chunks are walked within the bytes actually present.
  while (b.has(at, 8)) {
    std::string_view type = b.slice(at, 4);
    auto size = b.le(at + 4, 4);
    std::size_t body = at + 8;
    if (!header) {
      if (type == "VP8 ") {
        // Frame tag (3 bytes), start code 9d 01 2a, then 14-bit width and height.
        if (!b.equals(body + 3, "\x9d\x01\x2a")) return std::nullopt;
        auto w = b.le(body + 6, 2), h = b.le(body + 8, 2);
        if (!w || !h) return std::nullopt;
        // The top two bits of each field are a scaling hint, not part of the size.
        return ImageHeader{ImageFormat::Webp, *w & 0x3FFF, *h & 0x3FFF, 1};
      }
      if (type == "VP8L") {
        auto bits = b.le(body + 1, 4);
        if (b.u8(body) != std::optional<std::uint8_t>(0x2F) || !bits) return std::nullopt;
        // Both sizes are stored less one in 14 bits each, the width lowest: 800 pixels wide is
        // stored as 799.
        return ImageHeader{ImageFormat::Webp, (*bits & 0x3FFF) + 1, ((*bits >> 14) & 0x3FFF) + 1, 1};
      }
      if (type != "VP8X") return std::nullopt;
      // The extended header has 4 bytes of flags and reserved space, then canvas width and height
      // less one in 3 bytes each. The walk goes on from here because the EXIF chunk comes later.
      auto w = b.le(body + 4, 3), h = b.le(body + 7, 3);
      if (!w || !h) return std::nullopt;
      header = ImageHeader{ImageFormat::Webp, *w + 1, *h + 1, 1};
    } else if (type == "EXIF") {
      header->orientation = exif_block_orientation(b.slice(body, *size));
      break;
    }
    // Chunks are padded to an even length: a body of 5 bytes takes 6. The check after it stops a
    // wrapped offset from looping.
    std::size_t next = body + static_cast<std::size_t>(*size) + (*size & 1);
    if (next <= at) break;
    at = next;
  }
  return header;
}

// ISO base media boxes: (type, body) pairs within a range.
struct Box {
  // A view into the scanned bytes; the two offsets count from the start of those bytes, and the
  // end is one past the box.
  std::string_view type;
  std::size_t body = 0;
  std::size_t end = 0;
};

// Reads the box at an offset that must not exceed the limit. A 32-bit size of 1 means a 64-bit
// size follows the type, and 0 means the box runs to the limit. A box that claims to reach past
// its parent is refused. For example, a 24-byte box at 0 gives body 8 and end 24.
std::optional<Box> box_at(const Bytes& b, std::size_t at, std::size_t limit) {
  auto size32 = b.be(at, 4);
  std::string_view type = b.slice(at + 4, 4);
  if (!size32 || type.empty()) return std::nullopt;
  std::uint64_t size = *size32;
  std::size_t header = 8;
  if (size == 1) {
    auto hi = b.be(at + 8, 4), lo = b.be(at + 12, 4);
    if (!hi || !lo) return std::nullopt;
    size = (static_cast<std::uint64_t>(*hi) << 32) | *lo;
    header = 16;
  } else if (size == 0) {
    size = limit - at;
  }
  if (size < header || size > limit - at) return std::nullopt;
  return Box{type, at + header, at + static_cast<std::size_t>(size)};
}

// Stops silently at the first malformed box, keeping what was visited before it. An accepted box
// is at least as long as its header, so each step moves forward and the loop ends.
template <class Visit>
void for_each_box(const Bytes& b, std::size_t from, std::size_t to, Visit&& visit) {
  std::size_t at = from;
  while (at < to) {
    auto box = box_at(b, at, to);
    if (!box) return;
    visit(*box);
    at = box->end;
  }
}

bool is_heif_brand(std::string_view brand) {
  static constexpr std::string_view kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs", "mif1", "msf1", "avif"};
  return std::find(std::begin(kBrands), std::end(kBrands), brand) != std::end(kBrands);
}

bool is_heif(const Bytes& b) {
  auto ftyp = box_at(b, 0, b.size());
  if (!ftyp || ftyp->type != "ftyp") return false;
  if (is_heif_brand(b.slice(ftyp->body, 4))) return true;
  // The major brand and a 4-byte minor version come first, so the compatible brands start 8 bytes
  // into the body.
  for (std::size_t at = ftyp->body + 8; at + 4 <= ftyp->end; at += 4)
    if (is_heif_brand(b.slice(at, 4))) return true;
  return false;
}

// Takes the largest width and the largest height over all size properties, without looking up
// which item each belongs to. With 512 x 512 tiles, a 320 x 240 thumbnail and a 4032 x 3024
// picture the result is 4032 x 3024. Orientation is reported as 1, as rotation properties are not
// read.
std::optional<ImageHeader> heif_header(const Bytes& b) {
  std::uint32_t width = 0, height = 0;
  for_each_box(b, 0, b.size(), [&](const Box& top) {
    if (top.type != "meta") return;
    // meta is a full box: version and flags first.
    for_each_box(b, top.body + 4, top.end, [&](const Box& iprp) {
      if (iprp.type != "iprp") return;
      for_each_box(b, iprp.body, iprp.end, [&](const Box& ipco) {
        if (ipco.type != "ipco") return;
        for_each_box(b, ipco.body, ipco.end, [&](const Box& prop) {
          if (prop.type != "ispe") return;
          // This is a full box too, so 4 bytes of version and flags precede the width.
          auto w = b.be(prop.body + 4, 4), h = b.be(prop.body + 8, 4);
          if (!w || !h) return;
          width = std::max(width, *w);
          height = std::max(height, *h);
        });
      });
    });
  });
  if (width == 0 || height == 0) return std::nullopt;
  return ImageHeader{ImageFormat::Heif, width, height, 1};
}

}  // namespace

std::optional<ImageFormat> sniff_image_format(std::string_view bytes) {
  Bytes b(bytes);
  if (b.equals(0, "\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
  if (b.equals(0, "\xFF\xD8\xFF")) return ImageFormat::Jpeg;
  if (b.equals(0, "GIF87a") || b.equals(0, "GIF89a")) return ImageFormat::Gif;
  // Other formats, such as WAV, also start with "RIFF", so the form type at offset 8 is needed as
  // well.
  if (b.equals(0, "RIFF") && b.equals(8, "WEBP")) return ImageFormat::Webp;
  if (is_heif(b)) return ImageFormat::Heif;
  return std::nullopt;
}

std::optional<ImageHeader> read_image_header(std::string_view bytes) {
  auto format = sniff_image_format(bytes);
  if (!format) return std::nullopt;
  Bytes b(bytes);
  std::optional<ImageHeader> header;
  switch (*format) {
    case ImageFormat::Png: header = png_header(b); break;
    case ImageFormat::Jpeg: header = jpeg_header(b); break;
    case ImageFormat::Gif: header = gif_header(b); break;
    case ImageFormat::Webp: header = webp_header(b); break;
    case ImageFormat::Heif: header = heif_header(b); break;
  }
  // The parsers for PNG, JPEG, GIF and lossy WebP can return a zero side; refusing it here means
  // callers get sizes of at least 1.
  if (!header || header->width == 0 || header->height == 0) return std::nullopt;
  return header;
}

}  // namespace velmor
