#pragma once
// Small images made with the image library at test time, and a vault with its asset store.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <vips/vips.h>

#include "assets/image_codec.h"
#include "support/fake_app.h"
#include "vault/vault_paths.h"
#include "vault/vault_test_util.h"

namespace velmor::testing {

struct ImageShape {
  int width = 16;
  int height = 12;
  int bands = 3;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
  bool sixteen_bit = false;
  int orientation = 0;  // EXIF orientation to tag, 0 for none
};

// A smooth gradient with the wanted layout.
inline VipsImagePtr make_image(const ImageShape& shape) {
  ensure_image_library();
  VipsImage* xyz = nullptr;
  EXPECT_EQ(vips_xyz(&xyz, shape.width, shape.height, nullptr), 0);
  VipsImagePtr xyz_owner(xyz);
  VipsImage* sum = nullptr;
  VipsImage* x = nullptr;
  vips_extract_band(xyz, &x, 0, nullptr);
  VipsImagePtr x_owner(x);
  double scale = 255.0 / std::max(1, shape.width);
  vips_linear1(x, &sum, scale, 0.0, nullptr);
  VipsImagePtr sum_owner(sum);
  VipsImage* bands = nullptr;
  VipsImage* copies[4] = {sum, sum, sum, sum};
  vips_bandjoin(copies, &bands, shape.bands, nullptr);
  VipsImagePtr bands_owner(bands);
  VipsImage* cast = nullptr;
  if (shape.sixteen_bit) {
    VipsImage* wide = nullptr;
    vips_linear1(bands, &wide, 257.0, 0.0, nullptr);
    vips_cast(wide, &cast, VIPS_FORMAT_USHORT, nullptr);
    g_object_unref(wide);
  } else {
    vips_cast(bands, &cast, VIPS_FORMAT_UCHAR, nullptr);
  }
  VipsImage* tagged = nullptr;
  VipsInterpretation kind = shape.bands <= 2 ? (shape.sixteen_bit ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W)
                                            : (shape.sixteen_bit ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
  vips_copy(cast, &tagged, "interpretation", kind, nullptr);
  g_object_unref(cast);
  if (shape.orientation) vips_image_set_int(tagged, VIPS_META_ORIENTATION, shape.orientation);
  return VipsImagePtr(tagged);
}

inline std::string saved(VipsImage* image, const char* suffix) {
  void* buffer = nullptr;
  size_t length = 0;
  EXPECT_EQ(vips_image_write_to_buffer(image, suffix, &buffer, &length, nullptr), 0) << vips_error_buffer();
  std::string out(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return out;
}

inline std::string make_jpeg(const ImageShape& shape) { return saved(make_image(shape).get(), ".jpg"); }
inline std::string make_png(const ImageShape& shape) { return saved(make_image(shape).get(), ".png"); }
inline std::string make_webp(const ImageShape& shape) { return saved(make_image(shape).get(), ".webp"); }
inline std::string make_gif(const ImageShape& shape) { return saved(make_image(shape).get(), ".gif"); }
inline std::string make_tiff(const ImageShape& shape) { return saved(make_image(shape).get(), ".tif"); }
inline std::string make_heic(const ImageShape& shape) { return saved(make_image(shape).get(), ".heic[compression=hevc]"); }

// The pixel size of encoded image bytes as the library reads it.
struct DecodedInfo {
  int width = 0, height = 0, bands = 0;
  VipsBandFormat format = VIPS_FORMAT_NOTSET;
  std::string loader;
};
inline DecodedInfo decoded_info(const std::string& bytes) {
  VipsImagePtr image(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr));
  if (!image) return {};
  const char* loader = nullptr;
  vips_image_get_string(image.get(), VIPS_META_LOADER, &loader);
  return {vips_image_get_width(image.get()), vips_image_get_height(image.get()), vips_image_get_bands(image.get()),
          vips_image_get_format(image.get()), loader ? loader : ""};
}

inline std::uint32_t crc32_of(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG whose valid header claims the size and whose body is missing: a decoder reads the
// header, and fails only once it reaches for pixels.
inline std::string png_header_only(std::uint32_t width, std::uint32_t height, std::uint8_t colour_type = 2) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  auto be32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
  };
  be32(13);
  out += "IHDR";
  be32(width);
  be32(height);
  out.push_back(8);
  out.push_back(static_cast<char>(colour_type));
  out.append(3, '\0');
  be32(crc32_of(std::string_view(out).substr(12, 17)));
  for (std::string_view type : {"IDAT", "IEND"}) {  // empty chunks: the reader must see the header end
    be32(0);
    out += type;
    be32(crc32_of(type));
  }
  return out;
}

// A harness with a vault whose layout exists, set as the current root.
// Bytes as the page sends them: a JSON array of numbers.
inline Json byte_array(std::string_view bytes) {
  Json out = Json::array();
  for (unsigned char c : bytes) out.push_back(c);
  return out;
}

struct AssetHarness : CommandHarness {
  AssetHarness() : root(temp.path() / "vault") {
    EXPECT_TRUE(ensure_vault_layout(root).ok());
    set_vault_root(root);
  }
  fs::path blobs() const { return root / ".app" / "assets" / "blobs"; }
  fs::path meta() const { return root / ".app" / "assets" / "meta"; }
  fs::path previews() const { return root / ".app" / "assets" / "derived" / "editor"; }
  // A file as if the user had picked it in the open dialog.
  fs::path write_file(const std::string& name, std::string_view bytes) {
    fs::path path = temp.path() / name;
    write_text(path, bytes);
    choose(PathChoice::OpenFile, path);
    return path;
  }
  fs::path root;
};

}  // namespace velmor::testing
