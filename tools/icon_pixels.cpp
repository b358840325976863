// Build step: decodes the 32×32 window icon to 8-bit RGBA and writes it as a C++ array, so the
// program carries the pixels themselves and decodes nothing at start-up.
#include <cstdio>
#include <gdk-pixbuf/gdk-pixbuf.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <icon.png> <out.cpp>\n", argv[0]);
    return 2;
  }
  GError* error = nullptr;
  GdkPixbuf* icon = gdk_pixbuf_new_from_file(argv[1], &error);
  if (!icon) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error->message);
    return 1;
  }
  if (gdk_pixbuf_get_width(icon) != 32 || gdk_pixbuf_get_height(icon) != 32 || !gdk_pixbuf_get_has_alpha(icon) ||
      gdk_pixbuf_get_bits_per_sample(icon) != 8 || gdk_pixbuf_get_n_channels(icon) != 4) {
    std::fprintf(stderr, "%s: the window icon must be 32x32 8-bit RGBA\n", argv[1]);
    return 1;
  }
  FILE* out = std::fopen(argv[2], "w");
  if (!out) return 1;
  std::fprintf(out, "// Generated from %s by tools/icon_pixels.cpp.\n#include \"platform/window_icon.h\"\n\n", argv[1]);
  std::fprintf(out, "namespace velmor::platform {\n\nconst unsigned char kWindowIconRgba[kWindowIconBytes] = {");
  const guchar* pixels = gdk_pixbuf_read_pixels(icon);
  int stride = gdk_pixbuf_get_rowstride(icon);
  for (int y = 0; y < 32; ++y) {
    std::fprintf(out, "\n   ");
    for (int x = 0; x < 32 * 4; ++x) std::fprintf(out, " %u,", pixels[y * stride + x]);
  }
  std::fprintf(out, "\n};\n\n}  // namespace velmor::platform\n");
  g_object_unref(icon);
  return std::fclose(out) == 0 ? 0 : 1;
}
