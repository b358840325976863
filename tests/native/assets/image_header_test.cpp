// The header reader: sizes and orientations by content, and refusal of short or hostile input.
#include <gtest/gtest.h>

#include "assets/image_header.h"
#include "assets/image_fixtures.h"

namespace velmor {
namespace {

using testing::ImageShape;

// Feeds read_image_header encoded bytes and checks the format, stored size and orientation it
// returns, or that it returns nothing. Valid input is made by the image library through the
// fixtures, while broken input is written out byte by byte or cut from valid files. No file name
// or type is passed in, so the format has to be found from the content alone.
TEST(ImageHeader, ReadsSizeAndFormatByContent) {
  struct Case {
    std::string name;
    std::string bytes;
    ImageFormat format;
    std::uint32_t width, height;
  };
  // Widths and heights differ in every case, so a reader that swapped them would fail. The last
  // entry has no pixel data, which shows that the size is taken without decoding.
  const std::vector<Case> cases = {
      {"png", testing::make_png({37, 21, 4}), ImageFormat::Png, 37, 21},
      {"grey16 png", testing::make_png({9, 300, 1, true}), ImageFormat::Png, 9, 300},
      {"jpeg", testing::make_jpeg({640, 7}), ImageFormat::Jpeg, 640, 7},
      {"gif", testing::make_gif({33, 44}), ImageFormat::Gif, 33, 44},
      {"lossy webp", testing::make_webp({123, 45}), ImageFormat::Webp, 123, 45},
      {"webp with alpha", testing::make_webp({17, 19, 4}), ImageFormat::Webp, 17, 19},
      {"huge png header", testing::png_header_only(100000, 100000), ImageFormat::Png, 100000, 100000},
  };
  for (const auto& c : cases) {
    auto header = read_image_header(c.bytes);
    ASSERT_TRUE(header) << c.name;
    EXPECT_EQ(header->format, c.format) << c.name;
    EXPECT_EQ(header->width, c.width) << c.name;
    EXPECT_EQ(header->height, c.height) << c.name;
    // None of these files was tagged, and a missing orientation reads as 1, upright, rather than
    // 0.
    EXPECT_EQ(header->orientation, 1) << c.name;
  }
  // HEIF gives the largest extent in the file: at least the image's, perhaps its coded size.
  auto heif = read_image_header(testing::make_heic({64, 48}));
  ASSERT_TRUE(heif);
  EXPECT_EQ(heif->format, ImageFormat::Heif);
  EXPECT_GE(heif->width, 64u);
  EXPECT_GE(heif->height, 48u);
}

TEST(ImageHeader, ReadsTheExifOrientationOfJpegs) {
  // All eight EXIF values are covered. From 5 on they exchange width and height when applied,
  // which is why the stored width is checked as well.
  for (int orientation = 1; orientation <= 8; ++orientation) {
    auto header = read_image_header(testing::make_jpeg({40, 30, 3, false, orientation}));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->orientation, orientation);
    EXPECT_EQ(header->width, 40u);  // as stored, not turned
  }
}

TEST(ImageHeader, RefusesWhatIsNoImageHeader) {
  // Strings holding zero bytes are given an explicit length, as they would otherwise end at the
  // first zero. The overlong JPEG segment declares 0xFFFF, 65535 bytes, in a file of 7, and the
  // marker case reaches the scan marker FF DA before any frame has given a size.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"text", "hello, this is not an image"},
      {"png signature only", std::string("\x89PNG\r\n\x1a\n", 8)},
      {"zero-sized png", testing::png_header_only(0, 10)},
      {"jpeg markers without a frame", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6)},
      {"jpeg segment longer than the file", std::string("\xFF\xD8\xFF\xE0\xFF\xFF\x00", 7)},
      {"gif signature only", "GIF89a"},
      {"riff without chunks", std::string("RIFF\x04\x00\x00\x00WEBP", 12)},
      {"webp with an unknown first chunk", std::string("RIFF\x10\x00\x00\x00WEBPABCD\x00\x00\x00\x00", 20)},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(read_image_header(bytes)) << name;
}

// Every prefix of a real file either reads or is refused; none reads past the end (the
// sanitizer build catches that).
TEST(ImageHeader, EveryTruncationIsHandled) {
  for (const std::string& bytes : {testing::make_jpeg({50, 40, 3, false, 6}), testing::make_png({20, 20, 4}),
                                   testing::make_webp({20, 20, 4}), testing::make_heic({32, 32})}) {
    // Starts with the empty prefix and stops one byte short of the full file. The cap of 4096
    // keeps the number of reads small for larger files.
    for (std::size_t n = 0; n < std::min<std::size_t>(bytes.size(), 4096); ++n) {
      auto header = read_image_header(std::string_view(bytes).substr(0, n));
      // Either outcome is accepted, since a long enough prefix already holds the whole header. A
      // result must still carry a usable size, never a zero from a field that was cut off.
      if (header) {
        EXPECT_GT(header->width, 0u);
        EXPECT_GT(header->height, 0u);
      }
    }
  }
}

}  // namespace
}  // namespace velmor
